// The capture loop: per pair the flat-field-correction switch where due, the
// wait for a fresh frame, the acquisition into the tool's own buffers and
// the pair's dump.
#include "capture/loop.h"

#include "capture/frame_wait.h"
#include "driver/console.h"
#include "dump/pair_dump.h"
#include "format/capture_format.h"
#include "platform/platform.h"
#include "sdk/delegate.h"
#include "sdk/sdkmem.h"

bool ffcOnAt(int32_t i, int32_t pairs) { return pairs >= 1 && i == capfmt::ffcOnPair(pairs); }
bool ffcOffAt(int32_t i, int32_t pairs) { return pairs >= 1 && i == capfmt::ffcOffPair(pairs); }

namespace {

constexpr uint32_t kFfcPauseMs = 1500;  // after each MAG_TriggerFFC, for the shutter to settle
constexpr uint32_t kSettleMs = 2;       // after a fresh frame, before the copies
constexpr uint32_t kPairGapMs = 100;    // after each pair's report

void triggerFFC(const SdkApi& api, CaptureContext& ctx, int on) {
  report(on ? capfmt::line::kFfcOn : capfmt::line::kFfcOff);
  flushReport();
  api.MAG_TriggerFFC(ctx.channel, on);
  plat::sleepMs(kFfcPauseMs);
  ctx.lastFrames = frameCount();
}

// Copies the pair's images out of the SDK: every copy of SDK memory is
// bounded by what is readable; a null rawp leaves the raw buffer as it was.
void acquire(const SdkApi& api, const CaptureContext& ctx, PairState& pair) {
  copyFrom(reinterpret_cast<uintptr_t>(ctx.graybuf), ctx.gray, static_cast<size_t>(ctx.dispPixels));
  pair.rc_rgb = api.MAG_GetOutputBMPdataRGB24(ctx.channel, ctx.rgb, static_cast<int>(ctx.dispPixels * 3), 1);
  if (uintptr_t rawp = devPtr(ctx.dev, dev::kRawp)) copyFrom(rawp, ctx.raw, ctx.rawBytes);
  copyFrom(ctx.header + hdr::kColourTable, ctx.pal, capfmt::kFileKinds[capfmt::kPal].bytes);
  pair.rc_temp = 0;
  if (api.MAG_GetTemperatureData_Raw)
    pair.rc_temp = api.MAG_GetTemperatureData_Raw(ctx.channel, ctx.temp, static_cast<int>(ctx.mapBytes), 1);
}

}  // namespace

void runCapture(const SdkApi& api, CaptureContext& ctx) {
  if (ctx.pairs < 1) return;
  ctx.channelEntry = channelEntry(ctx.coreBase, ctx.channel);
  for (int32_t i = 0; i < ctx.pairs; ++i) {
    if (api.MAG_TriggerFFC) {
      if (ffcOnAt(i, ctx.pairs)) triggerFFC(api, ctx, 1);
      if (ffcOffAt(i, ctx.pairs)) triggerFFC(api, ctx, 0);
    }
    waitForFrame(ctx.lastFrames);
    ctx.lastFrames = frameCount();
    plat::sleepMs(kSettleMs);

    PairState pair;
    pair.index = i;
    capfmt::pairName(pair.base, sizeof pair.base, i);
    acquire(api, ctx, pair);
    dumpPair(api, ctx, pair);

    flushReport();
    plat::sleepMs(kPairGapMs);
  }
}
