// The contact sheet's choice of pairs: every pair of a short run; for a long
// one at most kContactRows, the first and last, both sides of each switch and
// the pairs with notes before evenly spaced ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "output/contact_sheet.h"

namespace {

irreport::Capture captureOf(int pairs, int ffcOn, int ffcOff, const std::vector<int>& notePairs) {
  irreport::Capture cap;
  for (int i = 0; i < pairs; ++i) cap.pairs.push_back({i, {}, {}});
  cap.ffcOn = ffcOn;
  cap.ffcOff = ffcOff;
  for (int p : notePairs) cap.notes.push_back({p, "note"});
  return cap;
}

TEST(ContactPairs, ShortRunsShowEveryPairLongOnesABoundedChoice) {
  struct Case {
    const char* what;
    int pairs, on, off;
    std::vector<int> notes;
    std::vector<int> mustHave;
  };
  const Case cases[] = {
      {"short: every pair", irreport::kContactAllPairs, 8, 16, {}, {}},
      {"long: ends and both sides of each switch", 1000, 333, 666, {}, {0, 332, 333, 665, 666, 999}},
      {"a switch at pair 0 and none off", 1000, 0, -1, {-1}, {0, 999}},
      {"notes before evenly spaced pairs", 10000, 3333, 6666, {17, 4000, 9998}, {0, 17, 3332, 3333, 4000, 6665, 6666, 9998, 9999}},
      {"more notes than rows", 1000, 333, 666, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {0, 999, 332, 333, 665, 666}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<int> got = irreport::contactPairs(captureOf(c.pairs, c.on, c.off, c.notes));
    if (c.pairs <= irreport::kContactAllPairs) {
      EXPECT_EQ(static_cast<int>(got.size()), c.pairs);
      continue;
    }
    EXPECT_EQ(static_cast<int>(got.size()), irreport::kContactRows);
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
    EXPECT_EQ(std::adjacent_find(got.begin(), got.end()), got.end());
    for (int p : got) EXPECT_TRUE(p >= 0 && p < c.pairs) << p;
    for (int p : c.mustHave) EXPECT_NE(std::find(got.begin(), got.end(), p), got.end()) << "pair " << p;
  }
}

}  // namespace
