// The frame reaching up into a job.
#pragma once
#include "decoder.h"
