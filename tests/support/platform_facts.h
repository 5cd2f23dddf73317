// What the tests need to know or do that differs between the platforms, said
// once: the build compiles platform_facts_linux.cpp (our platform layer) or
// platform_facts_win32.cpp (the system, under Wine). A case asks these and
// never tests for the platform itself; cases that only one platform can run
// live in files named *_linux_test.cpp (see tests/CMakeLists.txt).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zwin.h"

// ---- paths and programs ----------------------------------------------------------
// A DOS path (as GetModuleFileNameA and friends give it) in the form this
// platform's C library and std::filesystem take.
std::string NativePath(const std::string& dosPath);
// A native path in DOS form, as the Win32 calls take it everywhere.
std::string DosPath(const std::string& nativePath);
// The program `name` ("zfhost") beside the test program, as a native path
// ("zfhost.exe" on Windows); empty when it is not built there.
std::string ProgramBesideTests(const std::string& name);
// A shell command that starts `program`, one of the build's own programs, as
// CTest starts the tests: behind a cross build's emulator (the 32-bit Linux
// build's qemu-i386), else alone.
std::string ProgramCommand(const std::string& program);
// Runs `program` (behind the emulator, as ProgramCommand) with `args`, standard input empty, standard output and error
// into the two files; `windowsDir`, when given, is its Windows directory (the
// Linux layer's ZPLAT_WINDIR; Windows has only the system's own). The exit
// status, or -1 when it could not be run or did not exit.
int RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& windowsDir,
               const std::string& outPath, const std::string& errPath);
// The peer programs (Debian's Pillow, ImageMagick) run on the Linux side
// only: the exit status, and the standard output, of a shell command, or
// none where there is no such shell (Windows).
std::optional<int> ShellStatus(const std::string& command);
std::optional<std::vector<uint8_t>> ShellOutput(const std::string& command);
// Starting a program costs a good part of a second (Wine): tests that start
// many keep their rounds few.
bool ProgramsStartSlowly();
// The private-profile functions take a lock between processes, so that two
// processes writing one file lose no key of each other's (Wine's take none).
bool ProfileWritesLockAcrossProcesses();

// ---- what only our platform layer counts or sets ----------------------------------
// System calls on file descriptors so far, and bytes that _lread delivered;
// none on Windows, whose file buffering is the system's.
std::optional<unsigned long> FileSyscalls();
std::optional<unsigned long long> FileBytesRead();
// Sets the logical dots per inch of the "DISPLAY" information context; false
// where the display's own stay (Windows: 96).
bool SetDisplayDpi(int x, int y);
// How often the window was repainted (moved with repaint, invalidated).
std::optional<int> WindowRepaints(HWND window);
// Calls the loaded module's entry point directly with `reason` as if for
// `instance`; false where the entry point cannot be reached safely (on
// Windows it is the runtime's own start-up code).
bool CallModuleEntry(HMODULE module, HINSTANCE instance, DWORD reason, BOOL* answer);
// Pages of memory, for buffers that end right before a page that faults when
// touched: the page size, pages to read and write (null on failure), a
// change of their access (read only, or none at all), and their release.
size_t PageSize();
uint8_t* MapPages(size_t bytes);
void ProtectPages(uint8_t* at, size_t bytes, bool readable);
void UnmapPages(uint8_t* base, size_t bytes);
// A fixed global block's handle is its address (Windows, where a host may
// take it so); the Linux layer's handles are small numbers.
bool FixedBlockHandleIsItsAddress();
