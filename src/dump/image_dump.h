// Image dumps, the colour bar and the frame summary line: gray, rgb, raw,
// pal, cbrgb, t32, hdr, then bar and barinfo with the bar line, then the
// [n] line.
#pragma once

#include "capture/context.h"
#include "sdk/binding.h"

// Writes gray, rgb, raw, pal, cbrgb, t32 (only with a temperature result)
// and hdr. Prints nothing.
void dumpImages(const CaptureContext& ctx, const PairState& pair);

// Asks MAG_GetOutputColorBardata (when bound) for the colour bar, prints the
// bar line and writes bar and barinfo when it answered with data.
void dumpColourBar(const SdkApi& api, const CaptureContext& ctx, const PairState& pair);

// Prints "[n] frames=... cb=WxH". g_frames and the delegate image's size are
// read when the line is printed: a frame accepted after cbrgb was written
// makes cb= differ from that file's size.
void reportPairSummary(const PairState& pair);
