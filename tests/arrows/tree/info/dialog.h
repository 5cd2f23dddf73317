#pragma once
#include "frame.h"  // a job on its frame: allowed
