// Correction-state dump: the win and win2 records assembled from the pair's
// state snapshot, the nuctab record from the NUC tables, and the thr, gain,
// lut and hist ranges of the device record.
#include "dump/correction_dump.h"

#include <bit>

#include "driver/console.h"
#include "dump/save.h"
#include "format/capture_format.h"
#include "sdk/sdkmem.h"

// Records are written as arrays of native words: the files are little-endian.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr uint32_t kNucTableBytes = 32;  // 16 u16 words of each NUC table

}  // namespace

void dumpCorrectionState(const CaptureContext& ctx, const PairState& pair) {
  using namespace capfmt;
  const uintptr_t d = ctx.dev;
  const StateSnapshot& s = pair.snap;

  const uint32_t win[8] = {s.hi, s.lo, s.pixels, s.comp_off, s.shift, s.gain, s.sm, s.ref};
  static_assert(sizeof win == kFileKinds[kWin].bytes);
  savePairFile(pair.base, kWin, win, sizeof win);

  const uint32_t win2[14] = {s.p47944, s.p47950, s.p47954, s.t_base,   s.t_now, s.w41848, s.w41858,
                             s.w41340, s.w41348, s.w41fe0, s.comp_off, s.shift, s.gain,   s.sm};
  static_assert(sizeof win2 == kFileKinds[kWin2].bytes);
  savePairFile(pair.base, kWin2, win2, sizeof win2);

  // th, g0, g1 back to back; bytes that cannot be read stay 0.
  uint16_t nuc[48] = {};
  static_assert(sizeof nuc == kFileKinds[kNuctab].bytes);
  copyDev(d, dev::kThrp, nuc, kNucTableBytes);
  copyDev(d, dev::kGainp, nuc + 16, kNucTableBytes);
  copyDev(d, dev::kG1, nuc + 32, kNucTableBytes);
  savePairFile(pair.base, kNuctab, nuc, sizeof nuc);
  report(line::kNuctab, nuc[0], nuc[1], nuc[2], nuc[3], nuc[16], nuc[17], nuc[18], nuc[19], nuc[32], nuc[33], nuc[34],
         nuc[35]);

  // nsegs is read twice, as the SDK may change it while the pair is dumped:
  // the first line shows it beside the two table pointers, the second read
  // sizes the table_bytes line and the thr and gain files, so a change in
  // between shows as two different values rather than a file that does not
  // match its line.
  const uintptr_t thrp = devPtr(d, dev::kThrp);
  const uint32_t nsegsFirst = devU32(d, dev::kNsegs);
  const uintptr_t gainp = devPtr(d, dev::kGainp);
  report(line::kNsegsPointers, nsegsFirst, reinterpret_cast<const void*>(thrp), reinterpret_cast<const void*>(gainp));

  const uint32_t nsegs = devU32(d, dev::kNsegs);
  report(line::kNsegsTable, nsegs, tableBytes(nsegs));

  savePairFileSdk(pair.base, kThr, d + dev::k41848, thrBytes(nsegs));
  if (gainFileWritten(nsegs)) savePairFileSdk(pair.base, kGain, d + dev::kGainp, tableBytes(nsegs));
  savePairFileSdk(pair.base, kLut, d + dev::kLut, kFileKinds[kLut].bytes);
  savePairFileSdk(pair.base, kHist, d + dev::kHist, kFileKinds[kHist].bytes);
}
