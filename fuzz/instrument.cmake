# The fuzzing configuration (-DZ32_FUZZ=ON, clang): every library and program
# compiled with libFuzzer's coverage and with AddressSanitizer and
# UndefinedBehaviorSanitizer, so that the plug-in module, the platform layer
# and the host stand-ins all feed the fuzzer. Included by the top build file
# before any target exists.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "Z32_FUZZ needs clang: configure with CC=clang CXX=clang++")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                    -fno-sanitize-recover=undefined)
# The modules link with --no-undefined, so they take the sanitizer runtime
# from its shared copy, found by the run path.
add_link_options(-fsanitize=address,undefined -shared-libsan)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.asan-x86_64.so
                OUTPUT_VARIABLE z32_asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(z32_asan_runtime_dir "${z32_asan_runtime}" DIRECTORY)
add_link_options(-Wl,-rpath,${z32_asan_runtime_dir})
