// The harness's system calls on Windows: the C runtime's files and the
// system's temporary folder, full paths and replacing move. Windows has no
// file that is both nameless and open to the plug-in by name (a file made to
// vanish on close cannot be opened again without delete sharing, which the
// _lopen family does not ask for), so temporary files have names; a console
// control event (Ctrl+C, Ctrl+Break, the window closed) removes those that no
// handle holds at that moment.
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include <cctype>
#include <cstring>

#include "files.h"
#include "system.h"

namespace {

int g_tempCount = 0;

void Delete(const char* name) { DeleteFileA(name); }

BOOL WINAPI RemoveNamed(DWORD) {
  sys::ForEachRememberedTemp(&Delete);
  return FALSE;  // the default handler ends the process
}

bool EqualNoCase(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper((unsigned char)a[i]) != b[i]) return false;
  return true;
}

// A device: \\.\NAME, or a reserved name (NUL, CON, AUX, PRN, COM1 to COM9,
// LPT1 to LPT9) in any folder, with any extension.
bool IsDevice(const std::string& path) {
  if (path.compare(0, 4, "\\\\.\\") == 0 || path.compare(0, 4, "//./") == 0) return true;
  const size_t slash = path.find_last_of("/\\:");
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  base = base.substr(0, base.find('.'));
  for (const char* name : {"NUL", "CON", "AUX", "PRN", "CONIN$", "CONOUT$"})
    if (EqualNoCase(base, name)) return true;
  return base.size() == 4 && (EqualNoCase(base.substr(0, 3), "COM") || EqualNoCase(base.substr(0, 3), "LPT")) &&
         base[3] >= '1' && base[3] <= '9';
}

}  // namespace

namespace sys {

void WatchInterrupts() { SetConsoleCtrlHandler(&RemoveNamed, TRUE); }

int Stat(const std::string& path, FileStat* out) {
  *out = FileStat{};
  if (IsDevice(path)) {
    out->special = true;
    return 0;
  }
  struct __stat64 st {};
  if (_stat64(path.c_str(), &st) != 0) return errno;
  out->directory = S_ISDIR(st.st_mode);
  out->special = !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode);
  out->size = (uint64_t)st.st_size;
  return 0;
}

std::string TempFolder() {
  char buffer[MAX_PATH + 1];
  const DWORD n = GetTempPathA(sizeof buffer, buffer);
  if (n > 0 && n < sizeof buffer) return buffer;
  return "";
}

int ProcessId() { return _getpid(); }

int MakeSpool(const std::string& folder, const std::string& stem, Spool* out) {
  *out = Spool{};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name =
        folder + stem + ".zfhost-" + std::to_string(_getpid()) + "-" + std::to_string(++g_tempCount) + ".tmp";
    const int fd = _open(name.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd >= 0) {
      _close(fd);
      sys::RememberTemp(name);
      out->name = out->path = name;
      return 0;
    }
    if (errno != EEXIST) break;
  }
  return errno;
}

void DropSpool(Spool* s) {
  if (!s->name.empty()) {
    DeleteFileA(s->name.c_str());
    sys::ForgetTemp(s->name);
  }
  *s = Spool{};
}

int PlaceSpool(Spool* s, const std::string& to) {
  int error = 0;
  if (!MoveFileExA(s->name.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    const DWORD code = GetLastError();
    error = code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION ? EACCES : EIO;
  } else {
    sys::ForgetTemp(s->name);
    s->name.clear();
  }
  DropSpool(s);
  return error;
}

int DescriptorNamed(const std::string&) { return -1; }

int WriteTarget(const std::string& path, std::string* target) {
  *target = path;
  return 0;
}

int WriteDenied(const std::string&) { return 0; }  // MoveFileExA finds it out

int OpenStraight(const std::string& path, int descriptor, bool write, std::FILE** out) {
  *out = descriptor >= 0 ? _fdopen(_dup(descriptor), write ? "wb" : "rb") : std::fopen(path.c_str(), write ? "wb" : "rb");
  return *out != nullptr ? 0 : errno;
}

int GrowthError(const std::string& path) {
  const int fd = _open(path.c_str(), _O_WRONLY | _O_BINARY);
  if (fd < 0) return errno;
  const __int64 size = _lseeki64(fd, 0, SEEK_END);
  int error = size < 0 ? errno : 0;
  // Up to 1 MiB, so that a cluster with room at the file's end cannot hide a
  // full disk; a short write is followed by one that says why.
  static const char kZeros[64 * 1024] = {};
  for (int i = 0; i < 16 && error == 0; ++i)
    if (_write(fd, kZeros, sizeof kZeros) < 0) error = errno;
  if (size >= 0 && _chsize_s(fd, size) != 0 && error == 0) error = errno;
  _close(fd);
  return error;
}

std::string AbsolutePath(const std::string& path) {
  char full[MAX_PATH];
  const DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  return n > 0 && n < sizeof full ? std::string(full) : path;
}

bool IsTerminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

}  // namespace sys

void ContinueOnFileSizeLimit() {}  // no such limit ends a Windows process
