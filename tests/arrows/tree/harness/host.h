// The harness reaching past the interface into the frame's own headers.
#pragma once
#include "frame.h"
