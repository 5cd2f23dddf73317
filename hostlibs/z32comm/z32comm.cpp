// Stand-in for the host's common library z32Comm.dll: c32SetDLLErrInfo keeps
// what it was told, for the host (here: tests) to read back.
#include <cstring>

#include "z32host.h"

namespace {
DWORD g_count;
DWORD g_args[6];
}  // namespace

extern "C" {

void __cdecl c32SetDLLErrInfo(DWORD a1, DWORD a2, DWORD a3, DWORD a4, DWORD a5, DWORD a6) {
  const DWORD args[6] = {a1, a2, a3, a4, a5, a6};
  std::memcpy(g_args, args, sizeof g_args);
  ++g_count;
}

DWORD __cdecl c32GetDLLErrInfo(DWORD* args) {
  if (args) std::memcpy(args, g_args, sizeof g_args);
  return g_count;
}

void __cdecl c32ClearDLLErrInfo(void) {
  g_count = 0;
  std::memset(g_args, 0, sizeof g_args);
}

}  // extern "C"
