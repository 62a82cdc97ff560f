// Sample-point readout: the twelve fixed display positions of the capture
// format (capfmt::kSamplePoints), one line each.
#pragma once

#include "capture/context.h"

using ReadTemperatureFn = int (*)(int x, int y, void* result64);

// Prints the twelve lines from the context's gray, raw and temperature
// buffers (the temperature only when pair.rc_temp is non-zero). A point whose
// index would leave a buffer reads 0 for that buffer; its line is still
// printed.
void readSamplePoints(ReadTemperatureFn readTemperature, const CaptureContext& ctx, const PairState& pair);
