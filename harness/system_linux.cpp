// The harness's system calls on Linux: POSIX files and terminals.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "files.h"
#include "system.h"

namespace sys {

int Stat(const std::string& path, FileStat* out) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return errno;
  out->directory = S_ISDIR(st.st_mode);
  out->size = (uint64_t)st.st_size;
  return 0;
}

std::string TempFolder() {
  const char* t = std::getenv("TMPDIR");
  std::string folder = t && *t ? t : "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder;
}

int CreateNew(const std::string& path) {
  const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  close(fd);
  return 0;
}

int ProcessId() { return (int)getpid(); }

std::string WriteTarget(const std::string& path) {
  struct stat link {};
  if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) != nullptr) return resolved;
  }
  return path;
}

int WriteDenied(const std::string& path) {
  if (access(path.c_str(), F_OK) == 0 && access(path.c_str(), W_OK) != 0) return errno;
  return 0;
}

int Replace(const std::string& from, const std::string& to) {
  struct stat st {};
  if (stat(to.c_str(), &st) == 0) {
    chmod(from.c_str(), st.st_mode & 07777);
    if (chown(from.c_str(), st.st_uid, st.st_gid) != 0) {
      // Not the owner: the file becomes ours, as any rewrite by us would.
    }
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    chmod(from.c_str(), 0666 & ~mask);
  }
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int GrowthError(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st {};
  int error = fstat(fd, &st) != 0 ? errno : 0;
  // Up to 1 MiB, so that a block with room at the file's end cannot hide a
  // full disk; a short write is followed by one that says why.
  static const char kZeros[64 * 1024] = {};
  off_t end = st.st_size;
  for (int i = 0; i < 16 && error == 0; ++i) {
    const ssize_t n = pwrite(fd, kZeros, sizeof kZeros, end);
    if (n < 0)
      error = errno;
    else
      end += n;
  }
  if (ftruncate(fd, st.st_size) != 0 && error == 0) error = errno;
  close(fd);
  return error;
}

std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == nullptr) return path;
  return std::string(cwd) + "/" + path;
}

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

}  // namespace sys

void ContinueOnFileSizeLimit() { signal(SIGXFSZ, SIG_IGN); }
