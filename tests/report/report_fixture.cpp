// A small hand-made capture (8x6 display, 4x3 sensor) in a temporary
// directory, with the matching saved report, for the report's unit tests.
#include "report_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "format/capture_format.h"

#include "format/capture_format.h"

namespace reportfx {

// The pairs are only built in memory here, and write must be called to put them on disk. Every
// file's byte value grows with the pair index i (gray 10+i, rgb 20+i and so on), so the pairs
// differ from each other.
FakeCapture::FakeCapture(int count) {
  dir = makeTempDir("irprobe_report_fx");
  // Nothing later can work without the directory, so the whole run is stopped here instead.
  if (dir.empty()) {
    std::fputs("cannot make a temporary directory for the fake capture\n", stderr);
    std::abort();
  }
  for (int i = 0; i < count; ++i) {
    FakePair p;
    const auto v = static_cast<uint8_t>(i);
    // The header is 96 zero bytes with little-endian words 40 at offset 0, 8 at offset 4 and 6 at
    // offset 8. The 8 and 6 match the 8x6 display.
    std::vector<uint8_t> hdr(96, 0);
    hdr[0] = 40;
    hdr[4] = 8;
    hdr[8] = 6;
    p.put("hdr", hdr);
    // The sizes follow the geometry. gray is 48 = 8·6 bytes. rgb and cbrgb are 144 = 48·3. raw is
    // 24 = 4·3·2. t32 is 48 = 4·3·4.
    p.put("gray", std::vector<uint8_t>(48, static_cast<uint8_t>(10 + v)));
    p.put("rgb", std::vector<uint8_t>(144, static_cast<uint8_t>(20 + v)));
    p.put("cbrgb", std::vector<uint8_t>(144, static_cast<uint8_t>(30 + v)));
    p.put("raw", std::vector<uint8_t>(24, static_cast<uint8_t>(40 + v)));
    p.put("t32", std::vector<uint8_t>(48, static_cast<uint8_t>(50 + v)));
    // These are the four words that reportText prints as e0, f10, globframe and ffcstate: i, i, 3i
    // and 0.
    p.put("cnt", u32s({v, v, 3u * v, 0}));
    // The words follow the window line's order: hi 100+i, lo 50, pixels 48, comp_off 7, shift 4,
    // gain 55, sm 8 and ref 8600. span is not stored, because reportText derives it as hi − lo.
    p.put("win", u32s({100u + v, 50, 48, 7, 4, 55, 8, 8600}));
    pairs.push_back(std::move(p));
  }
}

FakeCapture::~FakeCapture() { removeTree(dir.string()); }

void FakeCapture::write() const {
  for (size_t i = 0; i < pairs.size(); ++i)
    for (const auto& [ext, bytes] : pairs[i].files) {
      char name[capfmt::kPairNameCap + 16];
      // The name is built from the pair index and the extension. Files already in dir that no pair
      // names are left where they are.
      capfmt::pairFileName(name, sizeof name, static_cast<int32_t>(i), ext.c_str());
      writeFile((dir / name).string(), bytes);
    }
}

// For n = 6, TriggerFFC(1) comes before pair 2 and TriggerFFC(0) before pair 4, giving pairs 0–1
// with no switch, 2–3 on and 4–5 off. For n = 1, both switches come before pair 0.
std::string FakeCapture::reportText() const {
  const size_t n = pairs.size();
  std::string out = "T=0000000000001000 C=0000000000002000\r\ncapturing " + std::to_string(n) +
                    " pairs (disp 8x6, sensor 4x3)...\r\nTriggerFFC=00007f0000001000\r\n";
  char line[256];
  for (size_t i = 0; i < n; ++i) {
    if (i == n / 3) out += ">>> TriggerFFC(1)\r\n";
    if (i == 2 * n / 3) out += ">>> TriggerFFC(0)\r\n";
    out += "  nuctab th[0:4]=1,2,3,4 g0[0:4]=1,2,3,4 g1[0:4]=1,2,3,4\r\n";
    const auto& f = pairs[i].files;
    // A cnt or window line is only printed when its file exists at its full size of four or eight
    // u32 words. A test that removes or shortens either file therefore gets a report without that
    // line.
    if (f.count("cnt") && f.at("cnt").size() == 16) {
      const auto& c = f.at("cnt");
      std::snprintf(line, sizeof line, "  cnt: e0=%u f10=%u globframe=%u ffcstate=%u\r\n", getU32(&c[0]), getU32(&c[4]),
                    getU32(&c[8]), getU32(&c[12]));
      out += line;
    }
    if (f.count("win") && f.at("win").size() == 32) {
      const auto& w = f.at("win");
      std::snprintf(line, sizeof line,
                    "  window hi=%u lo=%u span=%u pixels=%u comp_off=%u shift=%u gain=%u sm=%u ref=%u\r\n",
                    getU32(&w[0]), getU32(&w[4]), getU32(&w[0]) - getU32(&w[4]), getU32(&w[8]), getU32(&w[12]),
                    getU32(&w[16]), getU32(&w[20]), getU32(&w[24]), getU32(&w[28]));
      out += line;
    }
    // frames is 3i+1 and fcnt is i, while cb=8x6 matches the display.
    std::snprintf(line, sizeof line, "[%zu] frames=%zu fcnt=%zu rc_rgb=1 rc_temp=1 cb=8x6\r\n", i, 3 * i + 1, i);
    out += line;
    // The tool's twelve sample points; all lie outside the 8x6 display, so
    // their values are plotted but never checked against the files.
    for (size_t k = 0; k < capfmt::kSamplePointCount; ++k) {
      const capfmt::SamplePoint& pt = capfmt::kSamplePoints[k];
      std::snprintf(line, sizeof line,
                    "  pt(%3d,%3d) raw@(%3d,%3d)=%5u gray=%3u temp32=%10u tempRaw=%.2f tempArm=%.2f\r\n", pt.x, pt.y,
                    pt.x / 2, pt.y / 2, 8242u + static_cast<unsigned>(k), 37u, 0u, 22.39, 31.2);
      out += line;
    }
  }
  return out + "done\r\n";
}

std::filesystem::path FakeCapture::writeReport(const std::string& text) const {
  // The report sits next to dir as <dir name>_report.txt rather than inside it. The destructor's
  // removeTree(dir) therefore never reaches it, so whoever calls writeReport must remove it.
  const auto path = dir.parent_path() / (dir.filename().string() + "_report.txt");
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Without a report, only the pair files are loaded. With one, the text is written, its path is
// passed, and the file is removed after loading whether or not loading succeeded.
std::optional<irreport::Capture> FakeCapture::load(std::string& error, const std::string* report) const {
  if (!report) return irreport::loadCapture(dir, nullptr, error);
  const auto path = writeReport(*report);
  auto cap = irreport::loadCapture(dir, &path, error);
  std::filesystem::remove(path);
  return cap;
}

}  // namespace reportfx
