// Mutexes: CreateMutexA, WaitForSingleObject, ReleaseMutex, CloseHandle.
//
// A mutex is owned by one thread at a time, which may take it again and
// holds it until it has released it as often. Inside the process the owner
// is kept under a lock of the object. A named mutex is also one across the
// user's processes: its owner holds an exclusive flock on a file named after
// it, in a folder of the user's own (the runtime folder, else one made for
// the user in /tmp). The system drops the flock when a process ends, so a
// mutex whose owner died is free again.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "internal.h"

namespace {

using Clock = std::chrono::steady_clock;

struct MutexObject {
  std::string path;  // the lock file of a named mutex; empty for one without a name
  int fd = -1;
  pid_t pid = 0;     // the process that opened fd: a child does not share its flock
  std::mutex m;
  std::condition_variable freed;
  std::thread::id owner;
  unsigned count = 0;
  ~MutexObject() {
    if (fd >= 0 && pid == getpid()) ::close(fd);
  }
};
using MutexRef = std::shared_ptr<MutexObject>;

// The handle table and the named objects of this process.
std::mutex g_registry;
ZplatHandleTable<MutexRef> g_mutexes(ZH_MUTEX);
std::map<std::string, std::weak_ptr<MutexObject>> g_named;

// The folder of the lock files: the user's own, or none.
std::string LockFolder() {
  std::string dir;
  if (const char* run = getenv("XDG_RUNTIME_DIR"); run && *run == '/') dir = std::string(run) + "/zplat-mutexes";
  else dir = "/tmp/zplat-mutexes-" + std::to_string((long)getuid());
  mkdir(dir.c_str(), 0700);
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0)
    return "";
  return dir;
}

// A file name for the mutex name: letters, digits, '.', '-' as they are,
// every other byte as %XX, so that no two names share a file.
std::string FileNameOf(const char* name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "m-";
  for (const unsigned char* p = (const unsigned char*)name; *p; ++p) {
    const unsigned char c = *p;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-') {
      out += (char)c;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// The object's lock file opened by this process. Called with the object's
// lock held. A process made by fork() has its parent's descriptor, which
// shares the parent's flock, and its parent's owner: it starts afresh.
bool OwnDescriptor(MutexObject& o) {
  if (o.path.empty()) return true;
  if (o.fd >= 0 && o.pid == getpid()) return true;
  if (o.fd >= 0) ::close(o.fd);
  o.owner = std::thread::id();
  o.count = 0;
  o.fd = ::open(o.path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  o.pid = getpid();
  return o.fd >= 0;
}

MutexRef Find(HANDLE handle) {
  std::lock_guard<std::mutex> lock(g_registry);
  MutexRef* ref = g_mutexes.find((uintptr_t)handle);
  return ref ? *ref : nullptr;
}

// Gives up one hold of the thread's; the flock goes with the last.
void ReleaseHold(MutexObject& o) {
  if (--o.count != 0) return;
  o.owner = std::thread::id();
  if (o.fd >= 0) ::flock(o.fd, LOCK_UN);
  o.freed.notify_one();
}

}  // namespace

ZPLAT_API HANDLE CreateMutexA(LPVOID, BOOL initialOwner, LPCSTR name) {
  MutexRef object;
  bool existed = false;
  HANDLE handle;
  {
    std::lock_guard<std::mutex> lock(g_registry);
    const std::string key = name ? name : "";
    if (name) {
      auto it = g_named.find(key);
      if (it != g_named.end()) object = it->second.lock();
    }
    existed = object != nullptr;
    if (!object) {
      object = std::make_shared<MutexObject>();
      if (name) {
        const std::string folder = LockFolder();
        if (folder.empty()) {
          SetLastError(ZERR_ACCESS_DENIED);
          return nullptr;
        }
        object->path = folder + "/" + FileNameOf(name);
        if (!OwnDescriptor(*object)) {
          SetLastError(zplat_error_from_errno(errno));
          return nullptr;
        }
        g_named[key] = object;
      }
    }
    handle = (HANDLE)g_mutexes.add(object);
  }
  if (initialOwner) WaitForSingleObject(handle, INFINITE);
  SetLastError(existed ? ZERR_ALREADY_EXISTS : ZERR_SUCCESS);
  return handle;
}

ZPLAT_API DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  const MutexRef object = Find(handle);
  if (!object) {
    SetLastError(ZERR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  MutexObject& o = *object;
  const bool forever = milliseconds == INFINITE;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : milliseconds);
  const std::thread::id me = std::this_thread::get_id();
  {
    std::unique_lock<std::mutex> lock(o.m);
    if (!OwnDescriptor(o)) {
      SetLastError(zplat_error_from_errno(errno));
      return WAIT_FAILED;
    }
    if (o.count > 0 && o.owner == me) {
      ++o.count;
      return WAIT_OBJECT_0;
    }
    // Another thread of this process owns it: wait for it here.
    while (o.count > 0) {
      if (forever) {
        o.freed.wait(lock);
      } else if (o.freed.wait_until(lock, deadline) == std::cv_status::timeout && o.count > 0) {
        return WAIT_TIMEOUT;
      }
    }
    o.owner = me;
    o.count = 1;
  }
  if (o.fd < 0) return WAIT_OBJECT_0;
  // The other processes: the flock, taken outside the object's lock so that
  // the threads of this process wait on the object meanwhile.
  for (std::chrono::milliseconds pause(1);;) {
    if (::flock(o.fd, forever ? LOCK_EX : LOCK_EX | LOCK_NB) == 0) return WAIT_OBJECT_0;
    if (errno == EINTR) continue;
    const bool busy = errno == EWOULDBLOCK;
    if (busy && Clock::now() < deadline) {
      std::this_thread::sleep_for(pause);
      if (pause < std::chrono::milliseconds(16)) pause *= 2;
      continue;
    }
    const int e = errno;
    std::lock_guard<std::mutex> lock(o.m);
    o.owner = std::thread::id();
    o.count = 0;
    o.freed.notify_one();
    if (busy) return WAIT_TIMEOUT;
    SetLastError(zplat_error_from_errno(e));
    return WAIT_FAILED;
  }
}

ZPLAT_API BOOL ReleaseMutex(HANDLE mutex) {
  const MutexRef object = Find(mutex);
  if (!object) {
    SetLastError(ZERR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(object->m);
  if (object->count == 0 || object->owner != std::this_thread::get_id() || object->pid != getpid()) {
    SetLastError(ZERR_NOT_OWNER);
    return FALSE;
  }
  ReleaseHold(*object);
  return TRUE;
}

ZPLAT_API BOOL CloseHandle(HANDLE handle) {
  MutexRef object;
  {
    std::lock_guard<std::mutex> lock(g_registry);
    MutexRef* ref = g_mutexes.find((uintptr_t)handle);
    if (ref == nullptr) {
      SetLastError(ZERR_INVALID_HANDLE);
      return FALSE;
    }
    object = *ref;
    g_mutexes.remove((uintptr_t)handle);
  }
  MutexObject& o = *object;
  std::lock_guard<std::mutex> lock(o.m);
  // The owner's last handle goes: the mutex is free for the others.
  if (object.use_count() == 1 && o.count > 0 && o.owner == std::this_thread::get_id()) {
    o.count = 1;
    ReleaseHold(o);
  }
  return TRUE;
}
