// Correction-state dump: win, win2, nuctab, thr, gain, lut and hist.
#pragma once

#include "capture/context.h"

// Writes the files and the nuctab and nsegs lines; the win and win2 records
// come from pair.snap.
void dumpCorrectionState(const CaptureContext& ctx, const PairState& pair);
