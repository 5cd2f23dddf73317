#include "files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#endif

namespace {

int g_tempCount = 0;

// stat with 64-bit sizes on both platforms; 0 or the error number.
struct FileStat {
  bool directory = false;
  uint64_t size = 0;
  unsigned mode = 0;
};
int StatPath(const std::string& path, FileStat* out) {
#ifdef _WIN32
  struct __stat64 st {};
  if (_stat64(path.c_str(), &st) != 0) return errno;
#else
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return errno;
#endif
  out->directory = S_ISDIR(st.st_mode);
  out->size = (uint64_t)st.st_size;
  out->mode = (unsigned)st.st_mode;
  return 0;
}

std::string Folder(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string TempFolder() {
#ifdef _WIN32
  char buffer[MAX_PATH + 1];
  const DWORD n = GetTempPathA(sizeof buffer, buffer);
  if (n > 0 && n < sizeof buffer) return buffer;
  return "";
#else
  const char* t = std::getenv("TMPDIR");
  std::string folder = t && *t ? t : "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder;
#endif
}

int OpenExclusive(const std::string& path) {
#ifdef _WIN32
  return _open(path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
  return open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
#endif
}

void CloseFd(int fd) {
#ifdef _WIN32
  _close(fd);
#else
  close(fd);
#endif
}

int ProcessId() {
#ifdef _WIN32
  return _getpid();
#else
  return (int)getpid();
#endif
}

// A new, empty file in `folder` whose name starts with `stem`; false with the
// reason.
bool MakeTemp(const std::string& folder, const std::string& stem, std::string* path, int* error) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    *path = folder + stem + ".zfhost-" + std::to_string(ProcessId()) + "-" + std::to_string(++g_tempCount) + ".tmp";
    const int fd = OpenExclusive(*path);
    if (fd >= 0) {
      CloseFd(fd);
      return true;
    }
    if (errno != EEXIST) break;
  }
  *error = errno;
  path->clear();
  return false;
}

bool CopyStream(FILE* from, FILE* to) {
  static char buffer[1 << 16];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, from)) > 0)
    if (std::fwrite(buffer, 1, n, to) != n) return false;
  return !std::ferror(from);
}

}  // namespace

std::string SystemReason(int error) { return std::strerror(error); }

InputFile::~InputFile() {
  if (!spool_.empty()) std::remove(spool_.c_str());
}

bool InputFile::Open(const std::string& argument, std::string* error) {
  if (argument == "-") {
    name_ = "standard input";
    int err = 0;
    if (!MakeTemp(TempFolder(), "stdin", &spool_, &err)) {
      *error = name_ + ": cannot make a temporary copy: " + SystemReason(err);
      return false;
    }
    FILE* out = std::fopen(spool_.c_str(), "wb");
    const bool copied = out && CopyStream(stdin, out);
    const int copyError = errno;
    if (out == nullptr || std::fclose(out) != 0 || !copied) {
      *error = name_ + ": cannot make a temporary copy: " + SystemReason(copyError);
      return false;
    }
    path_ = spool_;
  } else {
    name_ = argument;
    path_ = argument;
  }
  FileStat st;
  if (const int err = StatPath(path_, &st)) {
    *error = name_ + ": " + SystemReason(err);
    return false;
  }
  if (st.directory) {
    *error = name_ + ": " + SystemReason(EISDIR);
    return false;
  }
  FILE* f = std::fopen(path_.c_str(), "rb");
  if (f == nullptr) {
    *error = name_ + ": " + SystemReason(errno);
    return false;
  }
  unsigned char head[8] = {};
  const size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  png_ = n == sizeof head && std::memcmp(head, kPng, sizeof kPng) == 0;
  size_ = st.size;
  return true;
}

OutputFile::~OutputFile() { Discard(); }

void OutputFile::Discard() {
  if (!temp_.empty()) std::remove(temp_.c_str());
  temp_.clear();
}

bool OutputFile::Create(const std::string& target, std::string* error) {
  stdout_ = target == "-";
  name_ = stdout_ ? "standard output" : target;
  target_ = target;
  std::string folder, stem;
  if (stdout_) {
    folder = TempFolder();
    stem = "stdout";
  } else {
#ifndef _WIN32
    // Write through a symbolic link: the file it names is the one replaced.
    struct stat link {};
    if (lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      char resolved[PATH_MAX];
      if (realpath(target.c_str(), resolved) != nullptr) target_ = resolved;
    }
#endif
    FileStat st;
    if (StatPath(target_, &st) == 0 && st.directory) {
      *error = name_ + ": " + SystemReason(EISDIR);
      return false;
    }
#ifndef _WIN32
    // A file that may not be written is not replaced either.
    if (access(target_.c_str(), F_OK) == 0 && access(target_.c_str(), W_OK) != 0) {
      *error = name_ + ": cannot write: " + SystemReason(errno);
      return false;
    }
#endif
    folder = Folder(target_);
    stem = "." + BaseName(target_);
  }
  int err = 0;
  if (!MakeTemp(folder, stem, &temp_, &err)) {
    *error = name_ + ": cannot create: " + SystemReason(err);
    return false;
  }
  return true;
}

bool OutputFile::Commit(std::string* error) {
  if (temp_.empty()) {
    *error = name_ + ": nothing to put in place";
    return false;
  }
  if (stdout_) {
    FILE* in = std::fopen(temp_.c_str(), "rb");
    const bool copied = in && CopyStream(in, stdout) && std::fflush(stdout) == 0;
    const int err = errno;
    if (in) std::fclose(in);
    Discard();
    if (!copied) *error = name_ + ": " + SystemReason(err);
    return copied;
  }
#ifdef _WIN32
  if (!MoveFileExA(temp_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    const DWORD code = GetLastError();
    Discard();
    *error = name_ + ": cannot replace: " +
             SystemReason(code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION ? EACCES : EIO);
    return false;
  }
#else
  // The target's mode (and owner, where allowed) carry over; a new file gets
  // the mode that creating it would have given.
  struct stat st {};
  if (stat(target_.c_str(), &st) == 0) {
    chmod(temp_.c_str(), st.st_mode & 07777);
    if (chown(temp_.c_str(), st.st_uid, st.st_gid) != 0) {
      // Not the owner: the file becomes ours, as any rewrite by us would.
    }
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    chmod(temp_.c_str(), 0666 & ~mask);
  }
  if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
    const int err = errno;
    Discard();
    *error = name_ + ": cannot replace: " + SystemReason(err);
    return false;
  }
#endif
  temp_.clear();
  return true;
}

void ContinueOnFileSizeLimit() {
#ifndef _WIN32
  signal(SIGXFSZ, SIG_IGN);
#endif
}
