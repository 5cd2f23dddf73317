// The one platform include of the plug-in, the host libraries and the harness.
// On Windows it is the system's own header; on Linux it is our small layer,
// which offers the same names with the same meaning.
#pragma once
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winver.h>  // the version calls, left out by WIN32_LEAN_AND_MEAN
#else
#include "zwin_linux.h"
#endif
