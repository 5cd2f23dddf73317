// A job reaching sideways into another through a path.
#pragma once
#include <cstdint>
#include "../write/encoder.h"
