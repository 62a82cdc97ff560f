// The pair's state snapshot, read once before the pair's first file.
#include "dump/state_snapshot.h"

#include "sdk/sdkmem.h"

// Fills the snapshot in the order shown, with each field read exactly once. Device words come from
// offsets of d, and t_base, t_now and gain come from module globals at coreBase. A field's name
// can differ from the offset that feeds it: w41858 reads kThrp, w41840 reads kPtrs418x and w41554
// reads kNsegs. Only span is computed rather than read.
StateSnapshot takeSnapshot(uintptr_t d, uintptr_t coreBase) {
  StateSnapshot s{};
  s.fcnt = devU32(d, dev::kFcnt);
  s.hi = devU32(d, dev::kHi);
  s.lo = devU32(d, dev::kLo);
  // Derived from the hi and lo values just read, not read again, so span always agrees with the
  // stored pair: hi 300 and lo 100 give 200.
  s.span = windowSpan(s.hi, s.lo);
  s.pixels = devU32(d, dev::kPixels);
  s.comp_off = devU32(d, dev::kCompOff);
  s.shift = devU32(d, dev::kShift);
  s.gain = readU32(moduleAddr(coreBase, img::kGain));
  s.sm = devU32(d, dev::kFdc);
  s.ref = devU32(d, dev::kRef);
  s.refp = devPtr(d, dev::kRefp);
  s.p47944 = devU32(d, dev::kP47944);
  s.p47950 = devU32(d, dev::kP47950);
  s.p47954 = devU32(d, dev::kP47954);
  s.t_base = readU32(moduleAddr(coreBase, img::kTBase));
  s.t_now = readU32(moduleAddr(coreBase, img::kTNow));
  s.w41848 = devU32(d, dev::k41848);
  s.w41858 = devU32(d, dev::kThrp);
  s.w41340 = devU32(d, dev::k41340);
  s.w41348 = devU32(d, dev::k41348);
  s.w41fe0 = devU32(d, dev::kFe0);
  s.f3c = devU32(d, dev::kF3c);
  s.w41840 = devU32(d, dev::kPtrs418x);
  s.w41554 = devU32(d, dev::kNsegs);
  s.w41558 = devU32(d, dev::k41558);
  s.w4155c = devU32(d, dev::k4155c);
  s.w41560 = devU32(d, dev::k41560);
  s.b64_0 = devU32(d, dev::kB64_0);
  s.b68_0 = devU32(d, dev::kB68_0);
  s.dev54 = devU32(d, dev::kDev54);
  return s;
}

// Returns 0 unless lo is strictly below hi, so the unsigned subtraction never wraps: hi 100 and lo
// 300 give 0 rather than 4294967096, and equal values give 0.
uint32_t windowSpan(uint32_t hi, uint32_t lo) { return lo < hi ? hi - lo : 0; }
