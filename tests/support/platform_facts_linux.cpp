// The tests' platform facts on the Linux platform layer (zplat.h).
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform_facts.h"
#include "plugin_loader.h"
#include "zplat.h"
#include "zplat_module.h"

// Answers the tests' platform questions through the zplat layer and plain POSIX calls. Paths cross
// between DOS and native form in zplat's two converters, by way of 4096-byte stack buffers.
// Programs are either forked and executed directly or named in a shell command, and both routes
// put the words of Z32_PROGRAM_EMULATOR in front when the build defines it.
std::string NativePath(const std::string& dosPath) {
  char unixPath[4096];
  zplat_to_unix_path(dosPath.c_str(), unixPath, sizeof unixPath);
  return unixPath;
}

std::string DosPath(const std::string& nativePath) {
  char dos[4096];
  zplat_to_dos_path(nativePath.c_str(), dos, sizeof dos);
  return dos;
}

// The name is appended directly, so the converted folder has to end in its separator. With an
// error code passed, a failed lookup does not throw but counts as not found.
std::string ProgramBesideTests(const std::string& name) {
  const std::string path = NativePath(ProgramFolder()) + name;
  std::error_code ec;
  return std::filesystem::exists(path, ec) ? path : std::string();
}

namespace {

// The build's emulator (Z32_PROGRAM_EMULATOR: its words, which hold no
// blanks, joined by blanks; none in a native build).
std::vector<std::string> EmulatorWords() {
#ifdef Z32_PROGRAM_EMULATOR
  std::vector<std::string> words;
  const std::string all = Z32_PROGRAM_EMULATOR;
  for (size_t at = 0; at < all.size();) {
    // After the last word find gives npos; clamped to the size, it ends the loop, where npos + 1
    // would wrap to 0 and start over. For "a  b" the blanks at 1 and 2 give "a", then an empty
    // piece that is skipped, then "b".
    const size_t blank = std::min(all.find(' ', at), all.size());
    if (blank > at) words.push_back(all.substr(at, blank - at));
    at = blank + 1;
  }
  return words;
#else
  return {};
#endif
}

std::string ShellQuoted(const std::string& word) {
  std::string q = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped one
  // and reopens it: it's becomes 'it'\''s'.
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace

std::string ProgramCommand(const std::string& program) {
  std::string command;
  for (const std::string& word : EmulatorWords()) command += ShellQuoted(word) + " ";
  return command + ShellQuoted(program);
}

int RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& windowsDir,
               const std::string& outPath, const std::string& errPath) {
  const std::vector<std::string> emulator = EmulatorWords();
  // Holds borrowed pointers into emulator, program and args, which therefore have to outlive the
  // execv call.
  std::vector<char*> argv;
  for (const std::string& word : emulator) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = open("/dev/null", O_RDONLY);
    // The files are opened in the child, so a failure here reaches the caller as status 127, not
    // -1. _exit leaves the parent's exit handlers and buffered output alone.
    if (out < 0 || err < 0 || in < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
    // Set after the fork, so the test program's own environment stays as it was.
    if (!windowsDir.empty()) setenv("ZPLAT_WINDIR", windowsDir.c_str(), 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  // A failed fork or a child ended by a signal falls through to -1.
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) return WEXITSTATUS(status);
  return -1;
}

std::optional<int> ShellStatus(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::optional<std::vector<uint8_t>> ShellOutput(const std::string& command) {
  std::vector<uint8_t> out;
  FILE* p = popen(command.c_str(), "r");
  // An empty vector, not nullopt, which stands for a platform without such a shell.
  if (!p) return out;
  uint8_t buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.insert(out.end(), buf, buf + n);
  pclose(p);
  return out;
}

bool ProgramsStartSlowly() { return false; }
bool ProfileWritesLockAcrossProcesses() { return true; }

std::optional<unsigned long> FileSyscalls() { return zplat_file_syscalls(); }
std::optional<unsigned long long> FileBytesRead() { return zplat_file_bytes_read(); }

bool SetDisplayDpi(int x, int y) {
  zplat_set_display_dpi(x, y);
  return true;
}

std::optional<int> WindowRepaints(HWND window) { return zplat_window_repaints(window); }

bool CallModuleEntry(HMODULE module, HINSTANCE instance, DWORD reason, BOOL* answer) {
  const ZplatModule* desc = zplat_module_of(reinterpret_cast<HINSTANCE>(module));
  // On false, *answer is left untouched.
  if (desc == nullptr || desc->entry == nullptr) return false;
  *answer = desc->entry(instance, reason, nullptr);
  return true;
}

size_t PageSize() { return (size_t)sysconf(_SC_PAGESIZE); }
uint8_t* MapPages(size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // mmap reports failure as MAP_FAILED, which is not null.
  return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
}
void ProtectPages(uint8_t* at, size_t bytes, bool readable) { mprotect(at, bytes, readable ? PROT_READ : PROT_NONE); }
void UnmapPages(uint8_t* base, size_t bytes) { munmap(base, bytes); }

bool FixedBlockHandleIsItsAddress() { return false; }
