// The data embedded in the page: every file's exact bytes come back out of
// the blobs (oversized and truncated files included, with their issue), the
// saved report too, and the manifest says where; change-grid cells name
// their file and pair; the page script cannot end its own element.
#include <zlib.h>

#include <map>
#include <regex>

#include <gtest/gtest.h>

#include "output/html_page.h"
#include "output/json_text.h"
#include "report_fixture.h"

using reportfx::FakeCapture;

namespace {

std::vector<uint8_t> unbase64(const std::string& text) {
  std::vector<uint8_t> out;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    int v = c >= 'A' && c <= 'Z' ? c - 'A' : c >= 'a' && c <= 'z' ? c - 'a' + 26 : c >= '0' && c <= '9' ? c - '0' + 52
            : c == '+' ? 62 : c == '/' ? 63 : -1;
    if (v < 0) continue;  // padding
    acc = acc << 6 | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>(acc >> bits));
    }
  }
  return out;
}

std::vector<uint8_t> inflateAll(const std::vector<uint8_t>& z) {
  std::vector<uint8_t> out(1 << 20);
  uLongf size = out.size();
  if (uncompress(out.data(), &size, z.data(), static_cast<uLong>(z.size())) != Z_OK) return {};
  out.resize(size);
  return out;
}

// Blob id -> its decompressed bytes.
std::map<std::string, std::vector<uint8_t>> blobsOf(const std::string& page) {
  std::map<std::string, std::vector<uint8_t>> out;
  const std::regex re(R"re(<script type="application/octet-stream" id="irp-blob-(\w+)">([A-Za-z0-9+/=]*)</script>)re");
  for (auto it = std::sregex_iterator(page.begin(), page.end(), re); it != std::sregex_iterator(); ++it)
    out[(*it)[1]] = inflateAll(unbase64((*it)[2]));
  return out;
}

std::string manifestOf(const std::string& page) {
  const std::string open = "<script id=\"irp-data\" type=\"application/json\">";
  const size_t at = page.find(open);
  if (at == std::string::npos) return "";
  const size_t from = at + open.size();
  return page.substr(from, page.find("</script>", from) - from);
}

}  // namespace

TEST(PageData, EveryFileComesBackExactly) {
  FakeCapture fx(3);
  fx.pair(0).put("win", std::vector<uint8_t>(40, 9));   // oversized
  fx.pair(1).put("cnt", std::vector<uint8_t>(10, 5));   // truncated
  fx.pair(2).put("smo1", std::vector<uint8_t>(64, 1));  // identical in pairs 1 and 2: stored once
  fx.pair(1).put("smo1", std::vector<uint8_t>(64, 1));
  fx.pair(0).put("smo2", std::vector<uint8_t>(64, 1));  // the same bytes under another kind
  fx.write();
  const std::string report = fx.reportText();
  std::string error;
  const auto cap = fx.load(error, &report);
  ASSERT_TRUE(cap) << error;
  const std::string page = irreport::buildPage(*cap, irreport::analyseCapture(*cap), &report);
  const std::string manifest = manifestOf(page);
  ASSERT_FALSE(manifest.empty());
  const auto blobs = blobsOf(page);

  const std::regex kindRe(R"re("(\w+)": \{"blob": "(\w+)", "entries": \[([^\]]*)\]\})re");
  const std::regex entryRe(
      R"re(\{"pair": (\d+), "offset": (\d+), "size": (\d+), "expected": (null|\d+), "issue": (null|"[^"]*")\})re");
  size_t files = 0;
  std::map<std::string, std::string> blobOfKind;
  for (auto k = std::sregex_iterator(manifest.begin(), manifest.end(), kindRe); k != std::sregex_iterator(); ++k) {
    const std::string ext = (*k)[1], blob = (*k)[2], entries = (*k)[3];
    blobOfKind[ext] = blob;
    ASSERT_TRUE(blobs.count(blob)) << ext << " in blob " << blob;
    for (auto e = std::sregex_iterator(entries.begin(), entries.end(), entryRe); e != std::sregex_iterator(); ++e) {
      const int pair = std::stoi((*e)[1]);
      const size_t offset = std::stoul((*e)[2]), size = std::stoul((*e)[3]);
      const auto& want = fx.pair(pair).files.at(ext);
      const auto& data = blobs.at(blob);
      ASSERT_LE(offset + size, data.size()) << ext << " pair " << pair;
      EXPECT_EQ(std::vector<uint8_t>(data.begin() + static_cast<long>(offset), data.begin() + static_cast<long>(offset + size)), want)
          << ext << " pair " << pair;
      ++files;
      if (ext == "win" && pair == 0) {
        EXPECT_EQ((*e)[5], "\"holds 40 bytes, more than the 32 this geometry gives\"");
      }
      if (ext == "cnt" && pair == 1) {
        EXPECT_EQ((*e)[5], "\"holds 10 of 16 bytes: truncated\"");
      }
      if (ext == "cnt") {
        EXPECT_EQ((*e)[4], "16");
      }
      if (ext == "gray") {
        EXPECT_EQ((*e)[4], "48");
      }
      if (ext == "cbrgb") {
        EXPECT_EQ((*e)[4], "144");  // cb=8x6 from the report
      }
    }
  }
  size_t onDisk = 0;
  for (const auto& p : fx.pairs) onDisk += p.files.size();
  EXPECT_EQ(files, onDisk);
  // Shared bytes are stored once: smo1 of pairs 1 and 2 at one offset, and
  // smo2 in smo1's blob.
  EXPECT_NE(manifest.find(R"("smo1": {"blob": "smo1", "entries": [{"pair": 1, "offset": 0, "size": 64, "expected": 64, "issue": null}, {"pair": 2, "offset": 0,)"),
            std::string::npos);
  EXPECT_EQ(blobOfKind["smo2"], "smo1");
  EXPECT_EQ(blobs.at("smo1").size(), 64u);

  // The saved report, byte for byte.
  EXPECT_NE(manifest.find("\"report\": {\"blob\": \"report\", \"offset\": 0, \"size\": " + std::to_string(report.size()) + "}"),
            std::string::npos);
  ASSERT_TRUE(blobs.count("report"));
  EXPECT_EQ(std::string(blobs.at("report").begin(), blobs.at("report").end()), report);
  for (const char* key : {"{\"version\": 1,", "\"geometry\": {\"dispW\": 8, \"dispH\": 6, \"sensW\": 4, \"sensH\": 3}",
                          "\"pairs\": 3,", "\"ffc_on\": 1, \"ffc_off\": 2, \"ffc_assumed\": false,",
                          "\"phases\": [0,1,2]", "\"formats\": {", "\"cb\": [[8,6], [8,6], [8,6]]}"})
    EXPECT_NE(manifest.find(key), std::string::npos) << key;

  // Grid cells say which file and pair they show.
  EXPECT_TRUE(std::regex_search(page, std::regex(R"re(<td class="cell [^"]*" data-pair="1"[^>]* data-ext="cnt">)re")));
  EXPECT_NE(page.find("<section id=\"explorer\"></section>"), std::string::npos);
}

TEST(PageData, WithoutReportAndScriptSafety) {
  FakeCapture fx(3);
  fx.write();
  std::string error;
  const auto cap = fx.load(error);
  ASSERT_TRUE(cap) << error;
  const std::string page = irreport::buildPage(*cap, irreport::analyseCapture(*cap));
  const std::string manifest = manifestOf(page);
  EXPECT_NE(manifest.find("\"report\": null,"), std::string::npos);
  EXPECT_NE(manifest.find("\"ffc_assumed\": true,"), std::string::npos);
  EXPECT_NE(manifest.find("\"cb\": [null, null, null]}"), std::string::npos);
  EXPECT_EQ(manifest.find("</"), std::string::npos);
  // Nothing but the page's own elements ends a script: the manifest, the
  // blobs and the explorer script itself.
  size_t scripts = 0, ends = 0;
  for (size_t at = page.find("<script"); at != std::string::npos; at = page.find("<script", at + 1)) ++scripts;
  for (size_t at = page.find("</script"); at != std::string::npos; at = page.find("</script", at + 1)) ++ends;
  EXPECT_EQ(scripts, ends);
  EXPECT_EQ(page.rfind("<script>", page.size() - 1) < page.rfind("</script></body></html>"), true);
}

TEST(PageData, JsonTextForScripts) {
  struct Case {
    const char* in;
    const char* string;  // jsonString
  };
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"quote \" and \\", "\"quote \\\" and \\\\\""},
      {"line\nend\ttab", "\"line\\nend\\u0009tab\""},
      {"</script><!-- x", "\"</script><!-- x\""},
  };
  for (const Case& c : cases) EXPECT_EQ(irreport::jsonString(c.in), c.string) << c.in;
  EXPECT_EQ(irreport::jsonForScript("{\"a\": \"</script><!--</\"}"), "{\"a\": \"<\\/script>\\u003c!--<\\/\"}");
  EXPECT_EQ(irreport::jsonNumber(2.5714285714285716), "2.5714285714285716");
  EXPECT_EQ(irreport::jsonNumber(12.5), "12.5");
  EXPECT_EQ(irreport::jsonNumber(1), "1");
}
