// Buffer and counter dump: the frame-sized buffers that device record
// pointers address (ref, b00..b07, smo, smoacc, f20, e0acc, e0buf), the
// ptrs418x line and the counter record with its line.
#include "dump/buffer_dump.h"

#include "driver/console.h"
#include "dump/save.h"
#include "format/capture_format.h"
#include "sdk/sdkmem.h"

namespace {

constexpr int kSlots = 8;  // the ptrs418x block

// Saves len bytes from ptr as the pair's file of that kind unless ptr is null.
void saveBuffer(const PairState& pair, capfmt::Kind kind, uintptr_t ptr, size_t len) {
  if (ptr != 0) savePairFileSdk(pair.base, kind, ptr, len);
}

}  // namespace

void dumpBuffersAndCounters(const CaptureContext& ctx, const PairState& pair) {
  const uintptr_t d = ctx.dev;
  using namespace capfmt;
  saveBuffer(pair, kRef, pair.snap.refp, ctx.rawBytes);

  // One copy of the eight slots serves the line and the b files; slots that
  // cannot be read stay null.
  uintptr_t slots[kSlots] = {};
  copyDev(d, dev::kPtrs418x, slots, sizeof slots);
  report(line::kPtrsHead);
  for (int i = 0; i < kSlots; ++i) report(line::kPtrsSlot, i, reinterpret_cast<const void*>(slots[i]));
  report("\n");
  for (int i = 0; i < kSlots; ++i) saveBuffer(pair, slotKind(i), slots[i], ctx.rawBytes);

  const uintptr_t smoRecord = devPtr(d, dev::kSmoRecord);
  if (smoRecord != 0) {
    saveBuffer(pair, kSmo, readPtr(smoRecord + smo::kBuf), ctx.rawBytes);
    saveBuffer(pair, kSmoacc, readPtr(smoRecord + smo::kAcc), ctx.mapBytes);
  }
  saveBuffer(pair, kF20, devPtr(d, dev::kF20), ctx.rawBytes);
  saveBuffer(pair, kE0acc, devPtr(d, dev::kE0acc), ctx.mapBytes);
  saveBuffer(pair, kE0buf, devPtr(d, dev::kE0buf), ctx.rawBytes);

  const uint32_t cnt[4] = {devU32(d, dev::kE0), devU32(d, dev::kF10), readU32(moduleAddr(ctx.coreBase, img::kGlobframe)),
                           readU32(moduleAddr(ctx.coreBase, img::kFfcstate))};
  static_assert(sizeof cnt == kFileKinds[kCnt].bytes);
  savePairFile(pair.base, kCnt, cnt, sizeof cnt);
  report(line::kCnt, cnt[0], cnt[1], cnt[2], cnt[3]);
}
