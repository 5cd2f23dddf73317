// State of the module, set once at process attach and only read afterwards.
#pragma once
#include "zwin.h"

// The instance handle received at process attach: for every string-table and
// dialog-template lookup and for every report.
HINSTANCE PluginInstance();

// The one-entry line-pointer array that the strip reader hands to the host's
// ReadLineProc: the reader stores the current line's address in cell 0. One
// cell shared by every read, so calls into the plug-in must not overlap.
BYTE** PluginLineArray();

// Texts loaded at process attach (empty when their load failed).
const char* PreloadedText(DWORD messageId);  // 7115, 7116 or 7117; null for others

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
