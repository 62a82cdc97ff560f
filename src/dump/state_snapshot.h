// The pair's state snapshot: the device words and module globals that the
// win and win2 files and the window, p47944, f3c and summary lines carry,
// read once before the pair's first file.
#pragma once

#include <cstdint>

#include "capture/context.h"

// Reads every field once, in one stretch.
StateSnapshot takeSnapshot(uintptr_t dev, uintptr_t coreBase);

// hi - lo when lo < hi (unsigned), else 0.
uint32_t windowSpan(uint32_t hi, uint32_t lo);
