// Files of the _lopen family over POSIX descriptors.
//
// Reads go through a 64 KiB buffer per handle so that the plug-in's one
// _lread per line costs a system call per buffer, not per line; the logical
// position is kept by the layer, so _llseek is exact and free (positioned
// reads and writes carry it to the kernel). Writes go straight through: a
// failed write must be reported by the _lwrite that made it, which a write
// buffer flushed later could not do (the plug-in's writers gather their own
// blocks). A write drops the read buffer.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

#include "internal.h"

namespace {

constexpr size_t kBufferSize = 64 * 1024;
constexpr long long kMaxPosition = 0x7FFFFFFFLL;  // _llseek answers in a LONG

struct OpenFile {
  int fd = -1;
  bool canRead = false;
  bool canWrite = false;
  long long pos = 0;          // logical position
  long long bufStart = 0;     // file offset of buf[0]
  size_t bufLen = 0;          // valid bytes in buf
  std::unique_ptr<unsigned char[]> buf;
};

std::vector<std::unique_ptr<OpenFile>>& files() {
  static auto* v = new std::vector<std::unique_ptr<OpenFile>>;
  return *v;
}

// HFILE values are small positive integers: slot index + 1, times 4 so that
// they look like the kernel handles Windows gives.
HFILE toHfile(size_t slot) { return (HFILE)((slot + 1) * 4); }

OpenFile* findFile(HFILE h) {
  if (h <= 0 || h % 4 != 0) {
    SetLastError(ZERR_INVALID_HANDLE);
    return nullptr;
  }
  size_t slot = (size_t)h / 4 - 1;
  if (slot >= files().size() || !files()[slot]) {
    SetLastError(ZERR_INVALID_HANDLE);
    return nullptr;
  }
  return files()[slot].get();
}

HFILE openWith(LPCSTR path, int oflags, bool canRead, bool canWrite) {
  if (zplat_should_fail(ZPLAT_FAULT_FILE_OPEN)) {
    SetLastError(ZERR_FILE_NOT_FOUND);
    return HFILE_ERROR;
  }
  if (!path || !*path) {
    SetLastError(ZERR_PATH_NOT_FOUND);
    return HFILE_ERROR;
  }
  std::string p = zplat_unix_path(path);
  int fd = ::open(p.c_str(), oflags | O_CLOEXEC, 0666);
  if (fd < 0) {
    SetLastError(zplat_error_from_errno(errno));
    return HFILE_ERROR;
  }
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    SetLastError(ZERR_ACCESS_DENIED);
    return HFILE_ERROR;
  }
  auto f = std::make_unique<OpenFile>();
  f->fd = fd;
  f->canRead = canRead;
  f->canWrite = canWrite;
  auto& v = files();
  size_t slot = 0;
  while (slot < v.size() && v[slot]) ++slot;
  if (slot == v.size()) v.emplace_back();
  v[slot] = std::move(f);
  zplat_live_add(ZPLAT_LIVE_FILES, 1);
  return toHfile(slot);
}

ssize_t preadFull(int fd, unsigned char* dst, size_t n, long long off) {
  zplat_count_syscall();
  ssize_t r;
  do {
    r = ::pread(fd, dst, n, (off_t)off);
  } while (r < 0 && errno == EINTR);
  return r;
}

}  // namespace

ZPLAT_API HFILE _lopen(LPCSTR path, int mode) {
  int access = mode & 3;
  int oflags = access == OF_WRITE ? O_WRONLY : access == OF_READWRITE ? O_RDWR : O_RDONLY;
  return openWith(path, oflags, access != OF_WRITE, access != OF_READ);
}

ZPLAT_API HFILE _lcreat(LPCSTR path, int) {
  return openWith(path, O_RDWR | O_CREAT | O_TRUNC, true, true);
}

ZPLAT_API UINT _lread(HFILE h, LPVOID buffer, UINT bytes) {
  OpenFile* f = findFile(h);
  if (!f) return (UINT)HFILE_ERROR;
  if (!f->canRead) {
    SetLastError(ZERR_ACCESS_DENIED);
    return (UINT)HFILE_ERROR;
  }
  if (bytes == 0) return 0;
  if (!buffer) {
    SetLastError(ZERR_INVALID_PARAMETER);
    return (UINT)HFILE_ERROR;
  }
  if (zplat_should_fail(ZPLAT_FAULT_SHORT_READ)) bytes /= 2;
  unsigned char* out = (unsigned char*)buffer;
  size_t done = 0;
  while (done < bytes) {
    long long p = f->pos;
    if (p >= f->bufStart && p < f->bufStart + (long long)f->bufLen) {
      size_t off = (size_t)(p - f->bufStart);
      size_t n = f->bufLen - off;
      if (n > bytes - done) n = bytes - done;
      std::memcpy(out + done, f->buf.get() + off, n);
      done += n;
      f->pos += (long long)n;
      continue;
    }
    size_t want = bytes - done;
    if (want >= kBufferSize) {
      // A large read goes straight into the caller's memory.
      ssize_t r = preadFull(f->fd, out + done, want, p);
      if (r < 0) {
        if (done) break;
        SetLastError(zplat_error_from_errno(errno));
        return (UINT)HFILE_ERROR;
      }
      if (r == 0) break;
      done += (size_t)r;
      f->pos += r;
      continue;
    }
    if (!f->buf) f->buf.reset(new unsigned char[kBufferSize]);
    ssize_t r = preadFull(f->fd, f->buf.get(), kBufferSize, p);
    if (r < 0) {
      f->bufLen = 0;
      if (done) break;
      SetLastError(zplat_error_from_errno(errno));
      return (UINT)HFILE_ERROR;
    }
    f->bufStart = p;
    f->bufLen = (size_t)r;
    if (r == 0) break;  // end of file
  }
  zplat_count_bytes_read(done);
  return (UINT)done;
}

ZPLAT_API UINT _lwrite(HFILE h, LPCCH buffer, UINT bytes) {
  OpenFile* f = findFile(h);
  if (!f) return (UINT)HFILE_ERROR;
  if (!f->canWrite) {
    SetLastError(ZERR_ACCESS_DENIED);
    return (UINT)HFILE_ERROR;
  }
  if (bytes == 0) {
    // As on Windows, a zero-length write sets the end of the file here.
    zplat_count_syscall();
    if (ftruncate(f->fd, (off_t)f->pos) != 0) {
      SetLastError(zplat_error_from_errno(errno));
      return (UINT)HFILE_ERROR;
    }
    f->bufLen = 0;
    return 0;
  }
  if (!buffer) {
    SetLastError(ZERR_INVALID_PARAMETER);
    return (UINT)HFILE_ERROR;
  }
  if (f->pos + (long long)bytes > kMaxPosition + 1) {
    SetLastError(ZERR_DISK_FULL);
    return (UINT)HFILE_ERROR;
  }
  if (zplat_should_fail(ZPLAT_FAULT_SHORT_WRITE)) bytes /= 2;
  const long long full = zplat_disk_full_at();
  if (full >= 0 && f->pos + (long long)bytes > full) bytes = f->pos < full ? (UINT)(full - f->pos) : 0;
  if (bytes == 0) return 0;
  f->bufLen = 0;  // the cached bytes may now be stale
  size_t done = 0;
  while (done < bytes) {
    zplat_count_syscall();
    ssize_t r = ::pwrite(f->fd, buffer + done, bytes - done, (off_t)(f->pos + (long long)done));
    if (r < 0) {
      if (errno == EINTR) continue;
      if (done) break;
      SetLastError(zplat_error_from_errno(errno));
      return (UINT)HFILE_ERROR;
    }
    if (r == 0) break;
    done += (size_t)r;
  }
  f->pos += (long long)done;
  return (UINT)done;
}

ZPLAT_API LONG _llseek(HFILE h, LONG offset, int origin) {
  OpenFile* f = findFile(h);
  if (!f) return HFILE_ERROR;
  long long base;
  switch (origin) {
    case FILE_BEGIN: base = 0; break;
    case FILE_CURRENT: base = f->pos; break;
    case FILE_END: {
      zplat_count_syscall();
      off_t end = ::lseek(f->fd, 0, SEEK_END);
      if (end < 0) {
        SetLastError(zplat_error_from_errno(errno));
        return HFILE_ERROR;
      }
      base = (long long)end;
      break;
    }
    default: SetLastError(ZERR_INVALID_PARAMETER); return HFILE_ERROR;
  }
  long long target = base + (long long)offset;
  if (target < 0) {
    SetLastError(ZERR_NEGATIVE_SEEK);
    return HFILE_ERROR;
  }
  if (target > kMaxPosition) {
    SetLastError(ZERR_INVALID_PARAMETER);
    return HFILE_ERROR;
  }
  // Beyond the end is allowed, as on Windows; the buffer stays and is used
  // again if the position comes back into it.
  f->pos = target;
  return (LONG)target;
}

ZPLAT_API HFILE _lclose(HFILE h) {
  OpenFile* f = findFile(h);
  if (!f) return HFILE_ERROR;
  int r = ::close(f->fd);
  files()[(size_t)h / 4 - 1].reset();
  zplat_live_add(ZPLAT_LIVE_FILES, -1);
  if (r != 0 && errno != EINTR) {
    SetLastError(zplat_error_from_errno(errno));
    return HFILE_ERROR;
  }
  return 0;
}

ZPLAT_API BOOL DeleteFileA(LPCSTR path) {
  if (!path || !*path) {
    SetLastError(ZERR_PATH_NOT_FOUND);
    return FALSE;
  }
  std::string p = zplat_unix_path(path);
  struct stat st;
  if (stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    SetLastError(ZERR_ACCESS_DENIED);
    return FALSE;
  }
  if (::unlink(p.c_str()) != 0) {
    SetLastError(zplat_error_from_errno(errno));
    return FALSE;
  }
  return TRUE;
}
