// Camera start-up: configure, register the delegate, start, warm up, find the
// live channel, report the header and device words, settle the geometry,
// allocate the capture buffers and bind MAG_TriggerFFC.
#include "capture/startup.h"

#include <cstdlib>

#include "driver/console.h"
#include "format/capture_format.h"
#include "platform/platform.h"
#include "sdk/delegate.h"
#include "sdk/sdkmem.h"

namespace {

constexpr int kChannels = 8;        // channels 0..7 are asked for an image
constexpr uint32_t kStartResultMask = 0xff;

// Zero-filled allocation that is never released; null on failure.
void* allocBuffer(size_t bytes) { return calloc(bytes ? bytes : 1, 1); }

}  // namespace

int startCamera(SdkApi& api, const RunSettings& settings, CaptureContext& ctx) {
  // Configure.
  if (api.SetUnitMode) api.SetUnitMode(0);
  if (api.SetTempBoundary) api.SetTempBoundary(settings.boundary[0], settings.boundary[1], settings.boundary[2]);
  report(capfmt::line::kBoundary, settings.boundary[0], settings.boundary[1], settings.boundary[2]);
  flushReport();

  prepareDelegate();  // the delegate's mutex exists before the first frame can arrive
  api.SetNewIRFrameDelegate(onIR);

  report(capfmt::line::kStartCall);
  flushReport();
  // Start's result is a one-byte flag: only the low byte of the returned
  // register is defined (a result of 0x1ff prints 255).
  const int started = api.Start();
  report(capfmt::line::kStartResult, static_cast<int>(static_cast<uint32_t>(started) & kStartResultMask));
  flushReport();

  report(capfmt::line::kWarming, settings.warmup_ms);
  flushReport();
  if (settings.warmup_ms > 0) plat::sleepMs(static_cast<uint32_t>(settings.warmup_ms));

  // Channel discovery: the out-slots are cleared once, before channel 0.
  const unsigned char* gray = nullptr;
  const void* header = nullptr;
  int selected = -1;
  for (int ch = 0; ch < kChannels; ++ch) {
    int rc = api.MAG_GetOutputBMPdata(ch, &gray, &header);
    report(capfmt::line::kChannel, ch, rc, static_cast<const void*>(gray), header);
    if (rc != 0 && gray && header) {
      selected = ch;
      break;
    }
  }
  if (selected < 0) {
    report(capfmt::line::kNoChannel);
    stopCamera(api);
    return kExitNoChannel;
  }

  ctx.channel = selected;
  ctx.graybuf = gray;
  ctx.header = reinterpret_cast<uintptr_t>(header);
  ctx.dev = ctx.header - dev::kHeader;
  ctx.coreBase = api.coreBase;
  ctx.pairs = settings.pairs;

  const int32_t headerW = devI32(ctx.dev, dev::kWidth);
  const int32_t headerH = devI32(ctx.dev, dev::kHeight);
  report(capfmt::line::kDevice, reinterpret_cast<void*>(ctx.dev), headerW, headerH,
         static_cast<const void*>(gray), reinterpret_cast<void*>(devPtr(ctx.dev, dev::kRawp)));
  for (uint32_t off = dev::kWordsFirst; off <= dev::kWordsLast; off += 8)
    report(capfmt::line::kDeviceWord, off, reinterpret_cast<void*>(devPtr(ctx.dev, off)));

  // Each side is at most 1000, so none of these products can overflow.
  const capfmt::Geometry g = capfmt::settleGeometry(headerW, headerH);
  ctx.dispW = g.dispW;
  ctx.dispH = g.dispH;
  ctx.sensW = g.sensW;
  ctx.sensH = g.sensH;
  ctx.dispPixels = static_cast<int64_t>(capfmt::displayPixels(g));
  ctx.sensPixels = static_cast<int32_t>(capfmt::sensorPixels(g));
  ctx.rawBytes = static_cast<size_t>(capfmt::rawFrameBytes(g));
  ctx.mapBytes = static_cast<size_t>(capfmt::sensorMapBytes(g));
  report(capfmt::line::kCapturing, settings.pairs, g.dispW, g.dispH, g.sensW, g.sensH);
  flushReport();

  const size_t pixels = static_cast<size_t>(ctx.dispPixels);
  ctx.rgb = static_cast<unsigned char*>(allocBuffer(pixels * 3));
  ctx.raw = static_cast<uint16_t*>(allocBuffer(ctx.rawBytes));
  ctx.pal = static_cast<unsigned char*>(allocBuffer(capfmt::kFileKinds[capfmt::kPal].bytes));
  ctx.temp = static_cast<uint32_t*>(allocBuffer(pixels * 4));
  ctx.gray = static_cast<unsigned char*>(allocBuffer(pixels));
  if (!ctx.rgb || !ctx.raw || !ctx.pal || !ctx.temp || !ctx.gray) {
    report(capfmt::line::kOutOfMemory);
    stopCamera(api);
    return kExitNoMemory;
  }

  bindTriggerFFC(api);
  ctx.lastFrames = frameCount();
  return 0;
}
