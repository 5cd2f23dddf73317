// The tests' platform facts on Windows (under Wine).
#include <windows.h>

#include <filesystem>

#include "platform_facts.h"
#include "plugin_loader.h"

// Answers the same questions from the Win32 API. Paths pass through unchanged, since the C library
// here takes the DOS form. Programs are started without an emulator, and questions about a peer
// shell or the Linux layer's counters get nullopt or false.
std::string NativePath(const std::string& dosPath) { return dosPath; }
std::string DosPath(const std::string& nativePath) { return nativePath; }

std::string ProgramBesideTests(const std::string& name) {
  const std::string path = ProgramFolder() + name + ".exe";
  std::error_code ec;
  return std::filesystem::exists(path, ec) ? path : std::string();
}

// Under Wine the programs start as they do on Windows: no emulator here.
std::string ProgramCommand(const std::string& program) { return "\"" + program + "\""; }

int RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string&,
               const std::string& outPath, const std::string& errPath) {
  // CreateProcessA takes one command line, so each word is quoted to keep its blanks: a b becomes
  // "a b".
  std::string line = "\"" + program + "\"";
  for (const std::string& a : args) line += " \"" + a + "\"";
  // TRUE makes the two file handles inheritable; without it the child could not write to them.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out = CreateFileA(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  HANDLE err = CreateFileA(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  // Without this flag the three standard handles below are ignored.
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi{};
  int status = -1;
  // With no application name given, the program is taken from the first quoted word of the line.
  // The call wants a writable buffer, hence &line[0].
  if (out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
      CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    // The unsigned code is kept bit for bit, so a crash code such as 0xC0000005 comes back as
    // -1073741819.
    if (GetExitCodeProcess(pi.hProcess, &code)) status = static_cast<int>(code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  // Reached on failure too, when just one of the files may have opened.
  if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
  if (err != INVALID_HANDLE_VALUE) CloseHandle(err);
  return status;
}

std::optional<int> ShellStatus(const std::string&) { return std::nullopt; }
std::optional<std::vector<uint8_t>> ShellOutput(const std::string&) { return std::nullopt; }

bool ProgramsStartSlowly() { return true; }
bool ProfileWritesLockAcrossProcesses() { return false; }

std::optional<unsigned long> FileSyscalls() { return std::nullopt; }
std::optional<unsigned long long> FileBytesRead() { return std::nullopt; }
bool SetDisplayDpi(int, int) { return false; }
std::optional<int> WindowRepaints(HWND) { return std::nullopt; }
bool CallModuleEntry(HMODULE, HINSTANCE, DWORD, BOOL*) { return false; }
size_t PageSize() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize;
}
uint8_t* MapPages(size_t bytes) {
  return static_cast<uint8_t*>(VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
}
void ProtectPages(uint8_t* at, size_t bytes, bool readable) {
  // VirtualProtect fails without a place for the old protection, even though it is not used here.
  DWORD old;
  VirtualProtect(at, bytes, readable ? PAGE_READONLY : PAGE_NOACCESS, &old);
}
// MEM_RELEASE requires size 0 and the base address VirtualAlloc returned; it frees the whole
// reservation, so the byte count goes unused.
void UnmapPages(uint8_t* base, size_t) { VirtualFree(base, 0, MEM_RELEASE); }

bool FixedBlockHandleIsItsAddress() { return true; }
