// Private interface between the parts of the Linux platform layer (and the
// dialog manager that lives beside them). Not installed, not seen by the
// plug-in: everything here is layer-internal state and helpers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "zplat.h"
#include "zplat_module.h"

#define ZPLAT_INTERNAL __attribute__((visibility("hidden")))

// Win32 error codes the layer sets (the values Windows uses).
enum : unsigned {
  ZERR_SUCCESS = 0,
  ZERR_FILE_NOT_FOUND = 2,
  ZERR_PATH_NOT_FOUND = 3,
  ZERR_TOO_MANY_OPEN_FILES = 4,
  ZERR_ACCESS_DENIED = 5,
  ZERR_INVALID_HANDLE = 6,
  ZERR_NOT_ENOUGH_MEMORY = 8,
  ZERR_OUTOFMEMORY = 14,
  ZERR_WRITE_FAULT = 29,
  ZERR_READ_FAULT = 30,
  ZERR_HANDLE_DISK_FULL = 39,
  ZERR_FILE_EXISTS = 80,
  ZERR_INVALID_PARAMETER = 87,
  ZERR_DISK_FULL = 112,
  ZERR_INSUFFICIENT_BUFFER = 122,
  ZERR_MOD_NOT_FOUND = 126,
  ZERR_PROC_NOT_FOUND = 127,
  ZERR_NEGATIVE_SEEK = 131,
  ZERR_NOT_LOCKED = 158,
  ZERR_BAD_PATHNAME = 161,
  ZERR_ALREADY_EXISTS = 183,
  ZERR_BAD_EXE_FORMAT = 193,
  ZERR_FILENAME_EXCED_RANGE = 206,
  ZERR_NOT_OWNER = 288,
  ZERR_DLL_INIT_FAILED = 1114,
  ZERR_RESOURCE_NAME_NOT_FOUND = 1814,
};

// Fault injection: counts the call of that kind and says whether it must fail.
// The dialog manager consults it with ZPLAT_FAULT_DIALOG.
ZPLAT_INTERNAL bool zplat_should_fail(int kind);
// The file offset that no write reaches (zplat_set_disk_full_at), or -1.
ZPLAT_INTERNAL long long zplat_disk_full_at(void);
// Moves a live-resource counter (the dialog manager bumps ZPLAT_LIVE_DIALOGS).
ZPLAT_INTERNAL void zplat_live_add(int counter, long delta);
// Counts one system call on a file descriptor.
ZPLAT_INTERNAL void zplat_count_syscall(void);
ZPLAT_INTERNAL void zplat_count_bytes_read(unsigned long long n);

// errno -> Win32 error code
ZPLAT_INTERNAL unsigned zplat_error_from_errno(int err);

// Paths: DOS or Unix form in, Unix form out (empty string for a null path).
ZPLAT_INTERNAL std::string zplat_unix_path(const char* path);
ZPLAT_INTERNAL std::string zplat_dos_path(const std::string& unixPath);
// The Windows directory (Unix form), and creating it when a write needs it.
ZPLAT_INTERNAL std::string zplat_windows_dir(void);
ZPLAT_INTERNAL bool zplat_make_dirs(const std::string& unixDir);
// Windows compares file names without regard to case: the entry of `dir`
// whose name equals `name` so, that `accept` (when given) takes by its
// path; *found is its name, empty when there is none (or no such folder).
// False, with errno set, when the folder cannot be listed to its end: the
// name may well be there, so the caller must not take it for missing.
ZPLAT_INTERNAL bool zplat_find_ignoring_case(const std::string& dir, const std::string& name,
                                             bool (*accept)(const std::string& path), std::string* found);
// Directory of the running executable (Unix form, no trailing slash).
ZPLAT_INTERNAL std::string zplat_exe_path(void);

// Copies a result string in the Win32 "size" convention used by
// GetCurrentDirectoryA and friends: the length without the terminator when it
// fits, otherwise the size needed including the terminator (buffer untouched).
ZPLAT_INTERNAL unsigned zplat_copy_out(const std::string& s, char* buffer, unsigned size);

// Handle values: small integers that carry their kind in the low bits, a slot
// index above it and a generation so that a stale handle of a freed object is
// told apart from the slot's next occupant.
enum ZplatHandleKind : unsigned {
  ZH_MODULE = 1,
  ZH_GLOBAL = 2,
  ZH_PALETTE = 3,
  ZH_DC = 4,
  ZH_WINDOW = 5,  // for the dialog manager
  ZH_MUTEX = 6,
};

template <typename T>
class ZplatHandleTable {
 public:
  explicit ZplatHandleTable(unsigned kind) : kind_(kind) {}

  // Stores the object and returns its handle value (never 0).
  uintptr_t add(T value) {
    size_t index;
    if (!free_.empty()) {
      index = free_.back();
      free_.pop_back();
    } else {
      index = slots_.size();
      slots_.push_back(Slot{});
    }
    Slot& s = slots_[index];
    s.used = true;
    s.generation = (s.generation + 1) & 0x3F;
    s.value = std::move(value);
    return encode(index, s.generation);
  }

  T* find(uintptr_t handle) {
    size_t index;
    if (!decode(handle, &index)) return nullptr;
    return &slots_[index].value;
  }

  bool remove(uintptr_t handle) {
    size_t index;
    if (!decode(handle, &index)) return false;
    slots_[index].used = false;
    slots_[index].value = T{};
    free_.push_back(index);
    return true;
  }

  template <typename F>
  void each(F&& f) {
    for (size_t i = 0; i < slots_.size(); ++i)
      if (slots_[i].used) f(encode(i, slots_[i].generation), slots_[i].value);
  }

 private:
  struct Slot {
    bool used = false;
    unsigned generation = 0;
    T value{};
  };
  uintptr_t encode(size_t index, unsigned generation) const {
    return ((uintptr_t)(index + 1) << 10) | ((uintptr_t)generation << 4) | kind_;
  }
  bool decode(uintptr_t handle, size_t* index) const {
    if ((handle & 0xF) != kind_ || handle > 0xFFFFFFFFu) return false;
    uintptr_t slot = handle >> 10;
    if (slot == 0 || slot > slots_.size()) return false;
    const Slot& s = slots_[slot - 1];
    if (!s.used || s.generation != ((handle >> 4) & 0x3F)) return false;
    *index = slot - 1;
    return true;
  }
  unsigned kind_;
  std::vector<Slot> slots_;
  std::vector<size_t> free_;
};
