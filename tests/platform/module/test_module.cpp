// The loader tests' module: counts its entry-point calls and reports them
// through the exports, and tells the test of its detach through a pointer.
#include "zwin.h"

namespace {
int g_attach = 0;
int g_detach = 0;
int* g_detachOut = nullptr;
HINSTANCE g_instance = nullptr;
}  // namespace

extern "C" {

BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    ++g_attach;
    g_instance = instance;
  } else if (reason == DLL_PROCESS_DETACH) {
    ++g_detach;
    if (g_detachOut) *g_detachOut = g_detach;
  }
  return TRUE;
}

__attribute__((visibility("default"))) int TmAdd(int a, int b) { return a + b; }
__attribute__((visibility("default"))) int TmSecret(void) { return 4711; }
// attach count, or the instance handle it was given (what = 1), or the detach
// flag's address to fill (what = 2, pointer in out).
__attribute__((visibility("default"))) intptr_t TmCalls(int what, int* out) {
  if (what == 1) return (intptr_t)g_instance;
  if (what == 2) {
    g_detachOut = out;
    return 0;
  }
  return g_attach;
}
}
