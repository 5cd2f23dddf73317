// The harness's system calls on Linux: POSIX files and terminals. Temporary
// files are O_TMPFILE files reached through /proc/self/fd, so that a process
// that is killed leaves none behind; where the file system cannot make them,
// named files that SIGINT, SIGTERM, SIGHUP and SIGPIPE remove.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "files.h"
#include "system.h"

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

void Unlink(const char* name) { unlink(name); }

void RemoveNamedAndDie(int signal) {
  sys::ForEachRememberedTemp(&Unlink);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigaction(signal, &dfl, nullptr);
  raise(signal);
}

int g_tempCount = 0;

std::string Folder(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A new, empty file of ours in `folder`, named after `stem`; an error number.
int MakeNamed(const std::string& folder, const std::string& stem, std::string* name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    *name = folder + stem + ".zfhost-" + std::to_string(getpid()) + "-" + std::to_string(++g_tempCount) + ".tmp";
    const int fd = open(name->c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      sys::RememberTemp(*name);
      return 0;
    }
    if (errno != EEXIST) break;
  }
  const int error = errno;
  name->clear();
  return error;
}

// The mode (and owner, where allowed) that a file written over `to` gets.
void TakeModeOf(const std::string& to, int fd, const std::string& name) {
  struct stat st {};
  if (stat(to.c_str(), &st) == 0) {
    if (fd >= 0 ? fchmod(fd, st.st_mode & 07777) : chmod(name.c_str(), st.st_mode & 07777)) {
    }
    if ((fd >= 0 ? fchown(fd, st.st_uid, st.st_gid) : chown(name.c_str(), st.st_uid, st.st_gid)) != 0) {
      // Not the owner: the file becomes ours, as any rewrite by us would.
    }
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    if (fd >= 0 ? fchmod(fd, 0666 & ~mask) : chmod(name.c_str(), 0666 & ~mask)) {
    }
  }
}

}  // namespace

namespace sys {

void WatchInterrupts() {
  for (int s : kSignals) {
    struct sigaction old {};
    // A signal that the caller ignores (nohup) stays ignored.
    if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction act {};
    act.sa_handler = &RemoveNamedAndDie;
    sigemptyset(&act.sa_mask);
    sigaction(s, &act, nullptr);
  }
}

int Stat(const std::string& path, FileStat* out) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return errno;
  out->directory = S_ISDIR(st.st_mode);
  out->special = !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode);
  out->socket = S_ISSOCK(st.st_mode);
  out->size = (uint64_t)st.st_size;
  return 0;
}

std::string TempFolder() {
  const char* t = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset, so folder has at least one character when back() is called.
  std::string folder = t && *t ? t : "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder;
}

int ProcessId() { return (int)getpid(); }

int MakeSpool(const std::string& folder, const std::string& stem, Spool* out) {
  *out = Spool{};
  const int fd = open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) {
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (access(path.c_str(), W_OK) == 0) {
      out->handle = fd;
      out->path = path;
      return 0;
    }
    close(fd);  // no /proc: a named file instead
  }
  const int error = MakeNamed(folder, stem, &out->name);
  out->path = out->name;
  return error;
}

void DropSpool(Spool* s) {
  if (s->handle >= 0) close(s->handle);
  if (!s->name.empty()) {
    unlink(s->name.c_str());
    sys::ForgetTemp(s->name);
  }
  *s = Spool{};
}

int PlaceSpool(Spool* s, const std::string& to) {
  int error = 0;
  if (s->handle >= 0) {
    // An unnamed file gets a name beside its target for the moment of the
    // rename (a name that the signal handler knows).
    TakeModeOf(to, s->handle, std::string());
    const std::string folder = Folder(to);
    const std::string stem = "." + to.substr(folder.size());
    for (int attempt = 0; attempt < 100 && s->name.empty(); ++attempt) {
      const std::string name =
          folder + stem + ".zfhost-" + std::to_string(getpid()) + "-" + std::to_string(++g_tempCount) + ".tmp";
      sys::RememberTemp(name);
      if (linkat(AT_FDCWD, s->path.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        s->name = name;
      } else {
        error = errno;
        sys::ForgetTemp(name);
        if (error != EEXIST) break;
      }
    }
    if (s->name.empty()) {
      DropSpool(s);
      return error ? error : EEXIST;
    }
  } else {
    TakeModeOf(to, -1, s->name);
  }
  error = rename(s->name.c_str(), to.c_str()) == 0 ? 0 : errno;
  if (error == 0) {
    sys::ForgetTemp(s->name);
    s->name.clear();
  }
  DropSpool(s);
  return error;
}

int DescriptorNamed(const std::string& path) {
  if (path == "/dev/stdin") return 0;
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    const size_t n = std::strlen(prefix);
    if (path.compare(0, n, prefix) != 0 || path.size() == n || path.size() > n + 9) continue;
    int fd = 0;
    for (size_t i = n; i < path.size(); ++i) {
      if (path[i] < '0' || path[i] > '9') return -1;
      fd = fd * 10 + (path[i] - '0');
    }
    return fd;
  }
  return -1;
}

int WriteTarget(const std::string& path, std::string* target) {
  std::string at = path;
  // As many links as the system follows in one path.
  for (int hop = 0; hop <= 40; ++hop) {
    struct stat st {};
    if (lstat(at.c_str(), &st) != 0) {
      if (errno != ENOENT) return errno;
      *target = at;  // absent: made here
      return 0;
    }
    if (!S_ISLNK(st.st_mode)) {
      *target = at;
      return 0;
    }
    char link[PATH_MAX];
    const ssize_t n = readlink(at.c_str(), link, sizeof link - 1);
    if (n < 0) return errno;
    link[n] = '\0';
    at = link[0] == '/' ? std::string(link) : Folder(at) + link;
  }
  return ELOOP;
}

int WriteDenied(const std::string& path) {
  if (access(path.c_str(), F_OK) == 0 && access(path.c_str(), W_OK) != 0) return errno;
  return 0;
}

int OpenStraight(const std::string& path, int descriptor, bool write, std::FILE** out) {
  int fd = -1;
  if (descriptor >= 0) {
    fd = fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
  } else {
    fd = open(path.c_str(), (write ? O_WRONLY : O_RDONLY) | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == ENXIO) {
      // A socket in the file system: a stream connection to it.
      struct stat st {};
      sockaddr_un address{};
      if (stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && path.size() < sizeof address.sun_path) {
        fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
          const int error = errno;
          close(fd);
          return error;
        }
        if (fd >= 0 && !write) shutdown(fd, SHUT_WR);
      } else {
        errno = ENXIO;
      }
    }
  }
  if (fd < 0) return errno;
  *out = fdopen(fd, write ? "wb" : "rb");
  if (*out == nullptr) {
    const int error = errno;
    close(fd);
    return error;
  }
  return 0;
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
  // The parts are joined without tidying: "../a" in /home/x gives "/home/x/../a".
  return std::string(cwd) + "/" + path;
}

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

}  // namespace sys

// With the signal ignored, a write beyond the file size limit fails with EFBIG instead of ending
// the process, so it can be reported like other write errors.
void ContinueOnFileSizeLimit() { signal(SIGXFSZ, SIG_IGN); }
