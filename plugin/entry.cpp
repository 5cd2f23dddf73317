// Process entry: the module state of Z32BMP.fio.
#include "module_state.h"

#include "resource.h"

namespace {

HINSTANCE g_instance;
// Buffer sizes are those of the host interface: the replacement text in 30
// characters, the two memory texts in 50.
char g_textNoString[30];
char g_textNoGlobalMemory[50];
char g_textNoLocalMemory[50];
BYTE* g_lineCell[1];
BYTE** g_lineArray;

void Preload(HINSTANCE instance, UINT id, char* buffer, int size) {
  // A failed load must leave the buffer empty, whatever LoadStringA did to it.
  if (LoadStringA(instance, id, buffer, size) <= 0) buffer[0] = '\0';
}

}  // namespace

HINSTANCE PluginInstance() { return g_instance; }

BYTE** PluginLineArray() { return g_lineArray; }

const char* PreloadedText(DWORD messageId) {
  switch (messageId) {
    case IDS_NO_STRING:
      return g_textNoString;
    case IDS_NO_GLOBAL_MEMORY:
      return g_textNoGlobalMemory;
    case IDS_NO_LOCAL_MEMORY:
      return g_textNoLocalMemory;
    default:
      return nullptr;
  }
}

// Only process attach does anything; thread notifications and detach leave
// the state alone, and nothing is released at unload (the host owns every
// record that was handed out). Attach never fails.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  g_instance = instance;
  Preload(instance, IDS_NO_STRING, g_textNoString, sizeof g_textNoString);
  Preload(instance, IDS_NO_GLOBAL_MEMORY, g_textNoGlobalMemory, sizeof g_textNoGlobalMemory);
  Preload(instance, IDS_NO_LOCAL_MEMORY, g_textNoLocalMemory, sizeof g_textNoLocalMemory);
  g_lineArray = g_lineCell;
  return TRUE;
}
