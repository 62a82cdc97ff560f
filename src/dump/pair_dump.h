// One pair's dump: the state snapshot, then the dump steps in their fixed
// order, each writing its files and printing its lines.
#pragma once

#include "capture/context.h"
#include "sdk/binding.h"

// Dumps the pair whose index, name and acquisition results `pair` holds
// (the loop sets them); fills pair.snap. Does not flush after the sample
// points (the loop does).
void dumpPair(const SdkApi& api, const CaptureContext& ctx, PairState& pair);
