#pragma once
#include "../plugin/frame.h"  // a job on its frame: allowed
