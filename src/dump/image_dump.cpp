// Image dumps, the colour bar and the frame summary line: the pair's gray,
// rgb, raw, pal and t32 buffers, the delegate's last image, the frame
// header, the colour bar.
#include "dump/image_dump.h"

#include "driver/console.h"
#include "dump/save.h"
#include "format/capture_format.h"
#include "sdk/delegate.h"
#include "sdk/sdkmem.h"

namespace {

// The delegate's image is copied here under its mutex and written after the
// mutex is released, so the SDK's thread never waits on file output. (Too
// large for the stack; nothing else uses it.)
unsigned char g_cbCopy[kCallbackImageBytes];

}  // namespace

void dumpImages(const CaptureContext& ctx, const PairState& pair) {
  using namespace capfmt;
  const uint64_t pixels = ctx.dispPixels > 0 ? static_cast<uint64_t>(ctx.dispPixels) : 0;
  savePairFile(pair.base, kGray, ctx.gray, pixels);
  savePairFile(pair.base, kRgb, ctx.rgb, pixels * 3);
  savePairFile(pair.base, kRaw, ctx.raw, ctx.rawBytes);
  savePairFile(pair.base, kPal, ctx.pal, kFileKinds[kPal].bytes);

  int32_t cbw = 0, cbh = 0;
  const size_t cbBytes = copyCallbackImage(g_cbCopy, &cbw, &cbh);
  savePairFile(pair.base, kCbrgb, g_cbCopy, cbBytes);

  if (pair.rc_temp != 0) savePairFile(pair.base, kT32, ctx.temp, ctx.mapBytes);
  savePairFileSdk(pair.base, kHdr, ctx.header, kFileKinds[kHdr].bytes);
}

void dumpColourBar(const SdkApi& api, const CaptureContext& ctx, const PairState& pair) {
  using namespace capfmt;
  if (!api.MAG_GetOutputColorBardata) return;
  const void* data = nullptr;
  const void* info = nullptr;
  const int rc = api.MAG_GetOutputColorBardata(ctx.channel, &data, &info);
  report(line::kBar, rc, data, info);
  if (rc != 0 && data != nullptr) {
    // Read through the bounded copy: a block shorter than asked for leaves a
    // shorter file instead of a fault.
    savePairFileSdk(pair.base, kBar, reinterpret_cast<uintptr_t>(data), kFileKinds[kBar].bytes);
    savePairFileSdk(pair.base, kBarinfo, reinterpret_cast<uintptr_t>(info ? info : data), kFileKinds[kBarinfo].bytes);
  }
}

void reportPairSummary(const PairState& pair) {
  int32_t cbw = 0, cbh = 0;
  callbackImageSize(&cbw, &cbh);
  report(capfmt::line::kPair, pair.index, frameCount(), pair.snap.fcnt, pair.rc_rgb, pair.rc_temp, cbw, cbh);
}
