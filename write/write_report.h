// The writer's one way to the host's error service, and the module instance
// whose string table holds the settings file name.
#pragma once
#include "resource.h"  // message and string identifiers
#include "z32bmp.h"

void WriterReport(DWORD module, DWORD routine, DWORD location, DWORD messageId);
HINSTANCE WriterInstance();
