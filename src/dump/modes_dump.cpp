// Mode and stream dump and the state report: the smo1, smo2, modes and
// stream files, then the modes, stream, window, p47944 and f3c lines and a
// flush.
#include "dump/modes_dump.h"

#include "driver/console.h"
#include "dump/save.h"
#include "format/capture_format.h"
#include "sdk/sdkmem.h"

void dumpModesAndStream(const CaptureContext& ctx, const PairState& pair) {
  using namespace capfmt;
  const uintptr_t d = ctx.dev;
  // All three pieces are read before any is written; smo1 and smo2 keep only
  // their readable prefix.
  unsigned char smo1[kFileKinds[kSmo1].bytes];
  unsigned char smo2[kFileKinds[kSmo2].bytes];
  const size_t smo1Len = copyDev(d, dev::kSmo1, smo1, sizeof smo1);
  const size_t smo2Len = copyDev(d, dev::kSmo2, smo2, sizeof smo2);
  // The fifth word reads 0x41fdc a second time: the record has always been
  // six words with fdc twice, and a difference between the two reads shows
  // that the SDK changed the mode while the record was read.
  const uint32_t modes[6] = {devU32(d, dev::kFd8), devU32(d, dev::kFdc), devU32(d, dev::kFe0),
                             devU32(d, dev::kFe4), devU32(d, dev::kFdc), devU32(d, dev::k11c)};
  static_assert(sizeof modes == kFileKinds[kModes].bytes);
  savePairFile(pair.base, kSmo1, smo1, smo1Len);
  savePairFile(pair.base, kSmo2, smo2, smo2Len);
  savePairFile(pair.base, kModes, modes, sizeof modes);

  const uintptr_t f20p = devPtr(d, dev::kF20);
  report(line::kModes, modes[0], modes[1], modes[2], modes[3], modes[5], reinterpret_cast<const void*>(pair.snap.refp),
         reinterpret_cast<const void*>(f20p));

  // An entry that cannot be read counts as one without a stream record.
  const uintptr_t stream = readPtr(ctx.channelEntry);
  if (stream != 0) {
    uint32_t fields[6];
    static_assert(sizeof fields == kFileKinds[kStream].bytes);
    for (int i = 0; i < 6; ++i) fields[i] = readU32(stream + kStreamFields[i]);
    savePairFile(pair.base, kStream, fields, sizeof fields);
    report(line::kStream, fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]);
  }

  const StateSnapshot& s = pair.snap;
  report(line::kWindow, s.hi, s.lo, s.span, s.pixels, s.comp_off, s.shift, s.gain, s.sm, s.ref);
  report(line::kWin2, s.p47944, s.p47950, s.p47954, s.t_base, s.t_now, s.w41848, s.w41858, s.w41340, s.w41348,
         s.w41fe0);
  report(line::kF3c, s.f3c, s.w41840, s.w41554, s.w41558, s.w4155c, s.w41560, s.b64_0, s.b68_0, s.dev54);
  flushReport();
}
