// Last error, fault injection, live counters, paths and the Windows directory:
// the process-wide state that the other parts of the layer share.
#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "internal.h"

namespace {

// One value per thread, as on Windows: a failing call in one thread cannot change the code that
// another thread is about to read.
thread_local DWORD g_lastError = 0;

// The countdown and the latch work together in zplat_should_fail: remaining counts down to the
// armed call, and sticky decides whether reaching it also sets active, after which the countdown
// no longer matters.
struct FaultState {
  unsigned remaining = 0;  // calls until the armed failure; 0 = not armed
  bool sticky = false;     // keep failing once reached
  bool active = false;     // sticky failure reached
  unsigned long calls = 0;
};

FaultState g_faults[ZPLAT_FAULT_COUNT];
long g_live[ZPLAT_LIVE_COUNT];
unsigned long g_syscalls = 0;
unsigned long long g_bytesRead = 0;
std::string g_windowsDir;  // set by zplat_set_windows_dir; empty = default
long long g_diskFullAt = -1;  // zplat_set_disk_full_at; -1 = no limit

}  // namespace

ZPLAT_API DWORD GetLastError(void) { return g_lastError; }
ZPLAT_API void SetLastError(DWORD code) { g_lastError = code; }

// ---- faults and counters ---------------------------------------------------

ZPLAT_API void zplat_fail(int kind, unsigned nth) {
  if (kind < 0 || kind >= ZPLAT_FAULT_COUNT) return;
  FaultState& f = g_faults[kind];
  // Arming replaces any earlier fault of this kind but leaves calls alone, so zplat_calls keeps
  // counting across it.
  f.remaining = nth;
  f.sticky = false;
  f.active = false;
}

ZPLAT_API void zplat_fail_from(int kind, unsigned nth) {
  if (kind < 0 || kind >= ZPLAT_FAULT_COUNT) return;
  FaultState& f = g_faults[kind];
  f.remaining = nth;
  // With nth 0 nothing may stay armed, so sticky is cleared along with the countdown.
  f.sticky = nth != 0;
  f.active = false;
}

ZPLAT_API void zplat_reset_faults(void) {
  // A fresh FaultState also zeroes the call counts; the live counters are not touched, since they
  // describe resources that still exist.
  for (FaultState& f : g_faults) f = FaultState{};
  g_diskFullAt = -1;
}

ZPLAT_API void zplat_set_disk_full_at(long long offset) { g_diskFullAt = offset < 0 ? -1 : offset; }

long long zplat_disk_full_at(void) { return g_diskFullAt; }

ZPLAT_API unsigned long zplat_calls(int kind) {
  if (kind < 0 || kind >= ZPLAT_FAULT_COUNT) return 0;
  return g_faults[kind].calls;
}

// Asked once per call of a kind, because asking is what moves the countdown. After
// zplat_fail(kind, 3) remaining goes 3, 2, 1, 0: the first two calls pass, the third fails, and
// the fourth finds 0 and passes again. After zplat_fail_from(kind, 3) the third call also sets
// active, so the later ones fail too.
bool zplat_should_fail(int kind) {
  if (kind < 0 || kind >= ZPLAT_FAULT_COUNT) return false;
  FaultState& f = g_faults[kind];
  ++f.calls;
  if (f.active) return true;
  if (f.remaining == 0) return false;
  if (--f.remaining != 0) return false;
  if (f.sticky) f.active = true;
  return true;
}

ZPLAT_API long zplat_live(int counter) {
  if (counter < 0 || counter >= ZPLAT_LIVE_COUNT) return 0;
  return g_live[counter];
}

void zplat_live_add(int counter, long delta) {
  if (counter >= 0 && counter < ZPLAT_LIVE_COUNT) g_live[counter] += delta;
}

void zplat_count_syscall(void) { ++g_syscalls; }
void zplat_count_bytes_read(unsigned long long n) { g_bytesRead += n; }
ZPLAT_API unsigned long zplat_file_syscalls(void) { return g_syscalls; }
ZPLAT_API unsigned long long zplat_file_bytes_read(void) { return g_bytesRead; }

unsigned zplat_error_from_errno(int err) {
  switch (err) {
    case ENOENT: return ZERR_FILE_NOT_FOUND;
    case ENOTDIR: return ZERR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ZERR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE: return ZERR_TOO_MANY_OPEN_FILES;
    case EBADF: return ZERR_INVALID_HANDLE;
    case ENOMEM: return ZERR_NOT_ENOUGH_MEMORY;
    case ENOSPC: return ZERR_DISK_FULL;
    case EEXIST: return ZERR_FILE_EXISTS;
    case ENAMETOOLONG: return ZERR_FILENAME_EXCED_RANGE;
    case EINVAL: return ZERR_INVALID_PARAMETER;
    case EOVERFLOW: return ZERR_READ_FAULT;  // a folder or file too large for the call's fields
    default: return ZERR_ACCESS_DENIED;
  }
}

// ---- paths -----------------------------------------------------------------

std::string zplat_unix_path(const char* path) {
  if (!path) return std::string();
  std::string p(path);
  // "X:\..." or "X:/...": every drive is the root, as Wine's Z: is.
  if (p.size() >= 2 && p[1] == ':' &&
      ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'))) {
    p.erase(0, 2);
    // A path without a slash after the drive is still taken from the root: "C:file" becomes
    // "/file" and "Z:" becomes "/".
    if (p.empty() || (p[0] != '\\' && p[0] != '/')) p.insert(0, "/");
  }
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

std::string zplat_dos_path(const std::string& unixPath) {
  std::string p = unixPath;
  for (char& c : p)
    if (c == '/') c = '\\';
  // Only absolute paths get a drive: "/a/b" becomes "Z:\a\b", while "a/b" becomes just "a\b".
  if (!p.empty() && p[0] == '\\') p.insert(0, "Z:");
  return p;
}

// The result has two meanings, as with GetWindowsDirectoryA: the length without the terminator
// when the text was copied, else the size needed with it. For 4 characters, size 5 copies and
// returns 4; size 4 leaves the buffer alone and returns 5.
unsigned zplat_copy_out(const std::string& s, char* buffer, unsigned size) {
  if (!buffer || size <= s.size()) return (unsigned)s.size() + 1;
  std::memcpy(buffer, s.c_str(), s.size() + 1);
  return (unsigned)s.size();
}

ZPLAT_API int zplat_to_unix_path(const char* path, char* out, int size) {
  std::string p = zplat_unix_path(path);
  // The sign is tested before the cast, as a negative size would turn into a huge size_t and pass.
  // Text that does not fit gives 0, not the needed size.
  if (!out || size <= 0 || (size_t)size <= p.size()) return 0;
  std::memcpy(out, p.c_str(), p.size() + 1);
  return (int)p.size();
}

ZPLAT_API int zplat_to_dos_path(const char* unixPath, char* out, int size) {
  std::string p = zplat_dos_path(unixPath ? unixPath : "");
  if (!out || size <= 0 || (size_t)size <= p.size()) return 0;
  std::memcpy(out, p.c_str(), p.size() + 1);
  return (int)p.size();
}

std::string zplat_exe_path(void) {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  // readlink writes no terminator, so the string is built from the returned count.
  if (n <= 0) return std::string();
  return std::string(buf, (size_t)n);
}

// Creates each missing level from the top down. For "/a/b" the prefixes are "", which is skipped,
// then "/a" and "/a/b".
bool zplat_make_dirs(const std::string& dir) {
  if (dir.empty()) return false;
  std::string partial;
  size_t pos = 0;
  while (pos <= dir.size()) {
    size_t next = dir.find('/', pos);
    if (next == std::string::npos) next = dir.size();
    partial = dir.substr(0, next);
    if (!partial.empty()) {
      struct stat st;
      if (stat(partial.c_str(), &st) != 0) {
        // EEXIST is accepted because another process may create the folder between the stat and
        // the mkdir.
        if (mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) return false;
      } else if (!S_ISDIR(st.st_mode)) {
        return false;
      }
    }
    pos = next + 1;
  }
  return true;
}

// True with an empty found means no match, which includes a missing folder; false means the
// listing itself failed, with the reason in errno.
bool zplat_find_ignoring_case(const std::string& dir, const std::string& name,
                              bool (*accept)(const std::string& path), std::string* found) {
  found->clear();
  DIR* d = opendir(dir.c_str());
  if (!d) return errno == ENOENT || errno == ENOTDIR;
  // readdir answers null both at the end and on a failure; only errno
  // tells them apart. An injected fault counts once per listing.
  const bool injected = zplat_should_fail(ZPLAT_FAULT_DIRECTORY_READ);
  for (;;) {
    // Cleared in every round, since the comparison or accept may have left a value that would look
    // like a read failure at the end of the listing.
    errno = 0;
    struct dirent* e = injected ? (errno = EOVERFLOW, nullptr) : readdir(d);
    if (!e) break;
    if (lstrcmpiA(e->d_name, name.c_str()) == 0 && (!accept || accept(dir + "/" + e->d_name))) {
      *found = e->d_name;
      break;
    }
  }
  // Saved before closedir, which may change errno. After a match errno is ignored, as accept may
  // have set it.
  const int failure = found->empty() ? errno : 0;
  closedir(d);
  errno = failure;
  return failure == 0;
}

// ---- the Windows directory -------------------------------------------------

ZPLAT_API void zplat_set_windows_dir(const char* unixPath) {
  g_windowsDir = unixPath ? zplat_unix_path(unixPath) : std::string();
}

// The first source that is set wins, and an empty environment variable counts as unset. Trailing
// slashes are dropped so that a file name can be appended with one, but a lone "/" stays.
std::string zplat_windows_dir(void) {
  std::string dir;
  if (!g_windowsDir.empty()) {
    dir = g_windowsDir;
  } else if (const char* env = getenv("ZPLAT_WINDIR"); env && *env) {
    dir = zplat_unix_path(env);
  } else if (const char* xdg = getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
    dir = std::string(xdg) + "/z32bmp";
  } else {
    const char* home = getenv("HOME");
    dir = std::string(home && *home ? home : "/tmp") + "/.config/z32bmp";
  }
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

ZPLAT_API UINT GetWindowsDirectoryA(LPSTR buffer, UINT size) {
  return zplat_copy_out(zplat_dos_path(zplat_windows_dir()), buffer, size);
}
