// The two halves of --settings: settings.cpp knows which file the plug-in's
// settings file stands for; the platform's source (settings_linux.cpp,
// settings_win32.cpp) routes the plug-in's private-profile calls through
// RedirectSettingsFile on their way to the system.
#pragma once
#include "zwin.h"

// The file to pass on for the file name that the plug-in gave.
const char* RedirectSettingsFile(const char* file);

// Makes the module's profile calls go through the redirect; false when that
// cannot be arranged.
bool RouteProfileCalls(HMODULE module);
