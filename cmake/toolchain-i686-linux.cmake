# The 32-bit Linux build (i686): Debian's cross compiler (g++-i686-linux-gnu)
# with the i386 libraries of multiarch (libpng-dev:i386), run under
# qemu-i386, the user-mode emulator, invoked directly (no binfmt handler):
#   cmake -S . -B build/linux32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-linux.cmake
# It exercises what only a 32-bit build can get wrong (32-bit size_t and
# pointer arithmetic, handles in 32-bit fields, record layouts) on machines
# whose kernel cannot run the Windows build's programs under Wine.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

find_program(Z32_I686_CC i686-linux-gnu-gcc REQUIRED)
find_program(Z32_I686_CXX i686-linux-gnu-g++ REQUIRED)
set(CMAKE_C_COMPILER ${Z32_I686_CC})
set(CMAKE_CXX_COMPILER ${Z32_I686_CXX})

# Headers and libraries of the i386 architecture; programs of this machine.
set(CMAKE_FIND_ROOT_PATH /usr/i686-linux-gnu /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig)

# Every program of the build names an ELF interpreter that only the
# emulator finds (in the folder of its -L option), so that no program, nor a
# child that a test starts, runs natively by mistake on a kernel that could:
# each goes through the emulator, as it must where the kernel cannot.
set(Z32_EMULATED_INTERPRETER /z32-emulated/ld-linux.so.2)
set(Z32_QEMU_ROOT ${CMAKE_BINARY_DIR}/qemu-root)
if(NOT EXISTS ${Z32_QEMU_ROOT}${Z32_EMULATED_INTERPRETER})
  file(MAKE_DIRECTORY ${Z32_QEMU_ROOT}/z32-emulated)
  file(CREATE_LINK /lib/ld-linux.so.2 ${Z32_QEMU_ROOT}${Z32_EMULATED_INTERPRETER} SYMBOLIC)
endif()
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,--dynamic-linker=${Z32_EMULATED_INTERPRETER}")

# CTest, test discovery and the build's own tools (rcconv) run the programs
# through the emulator; the tests start their children the same way.
find_program(Z32_QEMU_I386 qemu-i386 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${Z32_QEMU_I386} -L ${Z32_QEMU_ROOT})
