// Global memory and the process heap.
//
// Every global block, fixed or movable, is reached through a small-integer
// handle (never its address) and GlobalLock; the handle stays valid across
// GlobalReAlloc. Only movable blocks keep a lock count, as on Windows.
#include <stdlib.h>

#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "internal.h"

namespace {

struct Block {
  unsigned char* data = nullptr;  // null for a zero-sized movable block
  size_t size = 0;
  size_t capacity = 0;
  UINT flags = 0;
  unsigned locks = 0;
};

struct MemoryState {
  ZplatHandleTable<Block> blocks{ZH_GLOBAL};
  std::unordered_map<const void*, uintptr_t> byAddress;
  std::unordered_set<void*> heapBlocks;
};

MemoryState& mem() {
  static MemoryState* s = new MemoryState;  // never destroyed: usable during exit
  return *s;
}

bool movable(const Block& b) { return (b.flags & GMEM_MOVEABLE) != 0; }

Block* findBlock(HGLOBAL h) {
  Block* b = mem().blocks.find((uintptr_t)h);
  if (!b) SetLastError(ZERR_INVALID_HANDLE);
  return b;
}

unsigned char* allocData(size_t bytes, bool zero) {
  size_t n = bytes ? bytes : 1;
  return (unsigned char*)(zero ? calloc(1, n) : malloc(n));
}

}  // namespace

ZPLAT_API HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  if (zplat_should_fail(ZPLAT_FAULT_GLOBAL_ALLOC) || bytes > 0x7FFFFFFFu) {
    SetLastError(ZERR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  Block b;
  b.flags = flags & (GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DISCARDABLE | GMEM_SHARE);
  // A zero-sized movable block has no storage, so GlobalLock gives null.
  if (bytes != 0 || !movable(b)) {
    b.data = allocData(bytes, (flags & GMEM_ZEROINIT) != 0);
    if (!b.data) {
      SetLastError(ZERR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    b.capacity = bytes;
  }
  b.size = bytes;
  unsigned char* data = b.data;
  uintptr_t h = mem().blocks.add(b);
  if (data) mem().byAddress[data] = h;
  zplat_live_add(ZPLAT_LIVE_GLOBAL, 1);
  return (HGLOBAL)h;
}

ZPLAT_API HGLOBAL GlobalReAlloc(HGLOBAL h, SIZE_T bytes, UINT flags) {
  Block* b = findBlock(h);
  if (!b) return nullptr;
  if (flags & GMEM_MODIFY) {
    // Only the movable/discardable attributes change; the data stays.
    if (flags & GMEM_MOVEABLE) b->flags |= GMEM_MOVEABLE;
    b->flags = (b->flags & ~GMEM_DISCARDABLE) | (flags & GMEM_DISCARDABLE);
    return h;
  }
  if (zplat_should_fail(ZPLAT_FAULT_GLOBAL_REALLOC) || bytes > 0x7FFFFFFFu) {
    SetLastError(ZERR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // The storage may move only when nobody holds its address: a locked movable
  // block, or a fixed block without GMEM_MOVEABLE, is resized in place.
  bool mayMove = movable(*b) ? (b->locks == 0 || (flags & GMEM_MOVEABLE)) : (flags & GMEM_MOVEABLE) != 0;
  if (bytes <= b->capacity && b->data) {
    // Growth inside the reserve: zero, as GMEM_ZEROINIT asks (and never stale bytes).
    if (bytes > b->size) std::memset(b->data + b->size, 0, bytes - b->size);
    b->size = bytes;
    return h;
  }
  if (b->data && !mayMove) {
    SetLastError(ZERR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  unsigned char* fresh = allocData(bytes, false);
  if (!fresh) {
    SetLastError(ZERR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  size_t keep = b->size < bytes ? b->size : bytes;
  if (b->data && keep) std::memcpy(fresh, b->data, keep);
  if (bytes > keep) {
    // Bytes beyond the old end are zero with GMEM_ZEROINIT; zero them anyway
    // so that no stale heap contents are ever handed out.
    std::memset(fresh + keep, 0, bytes - keep);
  }
  if (b->data) {
    mem().byAddress.erase(b->data);
    free(b->data);
  }
  b->data = fresh;
  b->size = bytes;
  b->capacity = bytes;
  mem().byAddress[fresh] = (uintptr_t)h;
  return h;
}

ZPLAT_API LPVOID GlobalLock(HGLOBAL h) {
  if (zplat_should_fail(ZPLAT_FAULT_GLOBAL_LOCK)) {
    SetLastError(ZERR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  Block* b = findBlock(h);
  if (!b) return nullptr;
  if (!b->data) {
    SetLastError(ZERR_NOT_ENOUGH_MEMORY);  // zero-sized (discarded) movable block
    return nullptr;
  }
  if (movable(*b) && b->locks < GMEM_LOCKCOUNT) {
    ++b->locks;
    zplat_live_add(ZPLAT_LIVE_LOCKS, 1);
  }
  return b->data;
}

ZPLAT_API BOOL GlobalUnlock(HGLOBAL h) {
  Block* b = findBlock(h);
  if (!b) return FALSE;
  if (!movable(*b)) {
    SetLastError(ZERR_NOT_LOCKED);
    return FALSE;
  }
  if (b->locks == 0) {
    SetLastError(ZERR_NOT_LOCKED);
    return FALSE;
  }
  --b->locks;
  zplat_live_add(ZPLAT_LIVE_LOCKS, -1);
  if (b->locks == 0) {
    SetLastError(ZERR_SUCCESS);
    return FALSE;
  }
  return TRUE;
}

ZPLAT_API HGLOBAL GlobalFree(HGLOBAL h) {
  if (!h) return nullptr;
  Block* b = findBlock(h);
  if (!b) return h;
  zplat_live_add(ZPLAT_LIVE_LOCKS, -(long)b->locks);
  if (b->data) {
    mem().byAddress.erase(b->data);
    free(b->data);
  }
  mem().blocks.remove((uintptr_t)h);
  zplat_live_add(ZPLAT_LIVE_GLOBAL, -1);
  return nullptr;
}

ZPLAT_API SIZE_T GlobalSize(HGLOBAL h) {
  Block* b = findBlock(h);
  return b ? b->size : 0;
}

ZPLAT_API UINT GlobalFlags(HGLOBAL h) {
  Block* b = findBlock(h);
  if (!b) return GMEM_INVALID_HANDLE;
  UINT f = b->locks & GMEM_LOCKCOUNT;
  if (b->flags & GMEM_DISCARDABLE) f |= GMEM_DISCARDABLE;
  if (movable(*b) && !b->data) f |= 0x4000;  // GMEM_DISCARDED
  return f;
}

ZPLAT_API HGLOBAL GlobalHandle(LPCVOID p) {
  auto it = mem().byAddress.find(p);
  if (it == mem().byAddress.end()) {
    SetLastError(ZERR_INVALID_HANDLE);
    return nullptr;
  }
  return (HGLOBAL)it->second;
}

// ---- process heap ------------------------------------------------------------

#define ZPLAT_PROCESS_HEAP ((HANDLE)(uintptr_t)0x7FF0)

ZPLAT_API HANDLE GetProcessHeap(void) { return ZPLAT_PROCESS_HEAP; }

ZPLAT_API LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
  if (heap != ZPLAT_PROCESS_HEAP) {
    SetLastError(ZERR_INVALID_HANDLE);
    return nullptr;
  }
  if (zplat_should_fail(ZPLAT_FAULT_HEAP_ALLOC) || bytes > 0x7FFFFFFFu) {
    SetLastError(ZERR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  void* p = allocData(bytes, (flags & HEAP_ZERO_MEMORY) != 0);
  if (!p) {
    SetLastError(ZERR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  mem().heapBlocks.insert(p);
  zplat_live_add(ZPLAT_LIVE_HEAP, 1);
  return p;
}

ZPLAT_API BOOL HeapFree(HANDLE heap, DWORD, LPVOID p) {
  if (!p) return TRUE;
  if (heap != ZPLAT_PROCESS_HEAP || mem().heapBlocks.erase(p) == 0) {
    SetLastError(ZERR_INVALID_PARAMETER);
    return FALSE;
  }
  free(p);
  zplat_live_add(ZPLAT_LIVE_HEAP, -1);
  return TRUE;
}
