// The harness's system calls on Windows: the C runtime's files and the
// system's temporary folder, full paths and replacing move.
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include "files.h"
#include "system.h"

namespace sys {

int Stat(const std::string& path, FileStat* out) {
  struct __stat64 st {};
  if (_stat64(path.c_str(), &st) != 0) return errno;
  out->directory = S_ISDIR(st.st_mode);
  out->size = (uint64_t)st.st_size;
  return 0;
}

std::string TempFolder() {
  char buffer[MAX_PATH + 1];
  const DWORD n = GetTempPathA(sizeof buffer, buffer);
  if (n > 0 && n < sizeof buffer) return buffer;
  return "";
}

int CreateNew(const std::string& path) {
  const int fd = _open(path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0) return errno;
  _close(fd);
  return 0;
}

int ProcessId() { return _getpid(); }

std::string WriteTarget(const std::string& path) { return path; }

int WriteDenied(const std::string&) { return 0; }  // MoveFileExA finds it out

int Replace(const std::string& from, const std::string& to) {
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return 0;
  const DWORD code = GetLastError();
  return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION ? EACCES : EIO;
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
