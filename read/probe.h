// The header probe's rule of which hosts get the direct-read descriptor, for
// the probe and its tests.
#pragma once
#include <cstdint>

// Image size (rows not padded) from which only a named host gets the
// direct-read descriptor.
constexpr uint64_t kDirectInfoLimit = 1536000;

// True when the executable at modulePath (DOS form) always receives the
// direct-read descriptor: its name starts with "Tavra" or "QX" in any case,
// or the path holds no backslash.
bool HostGetsDirectInfo(const char* modulePath);
