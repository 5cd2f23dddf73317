// How the readers reach the frame: the one error-reporting routine (with the
// plug-in's own instance handle) and the module's line-pointer array.
#pragma once
#include "zwin.h"

// Message identifiers of the string table that the readers report.
enum : DWORD {
  kMsgNoGlobalMemory = 7115,    // "Insufficient global memory."
  kMsgInvalidParameter = 7119,  // "Invalid parameter."
  kMsgUnknownFormat = 7120,     // "Unknown file format."
  kMsgReadError = 7121,         // "File reading error."
  kMsgUnsupported = 7123,       // "Unknown file format or file contains unsupported characteristics."
  kMsgNoPalette = 7125,         // "Unable to create the color palette."
};

// Module numbers of the reading routines.
enum : DWORD {
  kModuleProbe = 811,
  kModuleStrip = 812,
  kModuleRle = 815,
};

// Reports through ReportError with the plug-in's instance handle.
void ReadReport(DWORD module, DWORD routine, DWORD location, DWORD messageId);

// The module's one-entry line-pointer array that the strip reader hands to
// ReadLineProc.
BYTE** ReaderLineArray();
