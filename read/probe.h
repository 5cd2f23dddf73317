// Header probe helpers that tests and the rest of the plug-in reach directly.
#pragma once
#include <cstdint>

// Image size (rows not padded) from which only a named host gets the
// direct-read descriptor.
constexpr uint64_t kDirectInfoLimit = 1536000;

// True when the executable at modulePath (DOS form) always receives the
// direct-read descriptor: its name starts with "Tavra" or "QX" in any case,
// or the path holds no backslash.
bool HostGetsDirectInfo(const char* modulePath);
