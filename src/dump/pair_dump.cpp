// One pair's dump: the state snapshot, then the dump steps in their fixed
// order.
#include "dump/pair_dump.h"

#include "dump/buffer_dump.h"
#include "dump/correction_dump.h"
#include "dump/image_dump.h"
#include "dump/modes_dump.h"
#include "dump/sample_points.h"
#include "dump/state_snapshot.h"

void dumpPair(const SdkApi& api, const CaptureContext& ctx, PairState& pair) {
  // Read in one stretch before the first file: win, win2 and the window,
  // p47944, f3c and summary lines all carry these values.
  pair.snap = takeSnapshot(ctx.dev, ctx.coreBase);
  dumpCorrectionState(ctx, pair);     // win win2 nuctab thr gain lut hist; nuctab and nsegs lines
  dumpBuffersAndCounters(ctx, pair);  // ref b00..b07 smo smoacc f20 e0acc e0buf cnt; ptrs418x and cnt lines
  dumpModesAndStream(ctx, pair);      // smo1 smo2 modes stream; the state report, flushed
  dumpImages(ctx, pair);              // gray rgb raw pal cbrgb t32 hdr
  dumpColourBar(api, ctx, pair);      // bar barinfo; the bar line
  reportPairSummary(pair);            // the [n] line
  readSamplePoints(api.ReadTemperatureAtPoint, ctx, pair);
}
