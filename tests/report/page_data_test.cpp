// The data embedded in the page: every file's exact bytes come back out of
// the blobs (oversized and truncated files included, with their issue), the
// saved report too, and the manifest says where; a linked page lists the
// same files and holds none; change-grid cells name their file and pair; the
// page script cannot end its own element.
#include <zlib.h>

#include <fstream>
#include <map>
#include <optional>
#include <regex>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "format/capture_format.h"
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

// One kind's entries as the manifest lists them: runs of pairs, sizes and
// expected sizes expanded, offsets and issues by pair.
struct ListedFile {
  int pair;
  std::optional<uint64_t> offset;
  uint64_t size;
  std::optional<uint64_t> expected;
  std::optional<std::string> issue;
};

std::vector<nlohmann::json> expandRuns(const nlohmann::json& runs, int64_t step) {
  std::vector<nlohmann::json> out;
  for (const auto& run : runs)
    for (int64_t i = 0; i < run.at(1).get<int64_t>(); ++i)
      out.push_back(run.at(0).is_null() ? nlohmann::json() : nlohmann::json(run.at(0).get<int64_t>() + i * step));
  return out;
}

std::vector<ListedFile> listedFiles(const nlohmann::json& kind) {
  const auto pairs = expandRuns(kind.at("pair_runs"), 1), sizes = expandRuns(kind.at("size_runs"), 0),
             expected = expandRuns(kind.at("expected_runs"), 0);
  EXPECT_EQ(sizes.size(), pairs.size());
  EXPECT_EQ(expected.size(), pairs.size());
  std::vector<ListedFile> out;
  for (size_t i = 0; i < pairs.size() && i < sizes.size() && i < expected.size(); ++i) {
    ListedFile f{pairs[i].get<int>(), std::nullopt, sizes[i].get<uint64_t>(), std::nullopt, std::nullopt};
    if (kind.contains("offset")) f.offset = kind["offset"].at(i).get<uint64_t>();
    if (!expected[i].is_null()) f.expected = expected[i].get<uint64_t>();
    const std::string key = std::to_string(f.pair);
    if (kind.contains("issues") && kind["issues"].contains(key)) f.issue = kind["issues"][key].get<std::string>();
    out.push_back(f);
  }
  return out;
}

// The small capture of the first tests: an oversized, a truncated and a
// repeated file, and one repeating another kind's.
void putOddFiles(FakeCapture& fx) {
  fx.pair(0).put("win", std::vector<uint8_t>(40, 9));   // oversized
  fx.pair(1).put("cnt", std::vector<uint8_t>(10, 5));   // truncated
  fx.pair(2).put("smo1", std::vector<uint8_t>(64, 1));  // identical in pairs 1 and 2: stored once
  fx.pair(1).put("smo1", std::vector<uint8_t>(64, 1));
  fx.pair(0).put("smo2", std::vector<uint8_t>(64, 1));  // the same bytes under another kind
  fx.pair(2).put("smo2", {});                           // empty
  fx.write();
}

}  // namespace

TEST(PageData, EveryFileComesBackExactly) {
  FakeCapture fx(3);
  putOddFiles(fx);
  const std::string report = fx.reportText();
  std::string error;
  const auto cap = fx.load(error, &report);
  ASSERT_TRUE(cap) << error;
  const std::string page = irreport::buildPage(*cap, irreport::analyseCapture(*cap), &report);
  const std::string manifest = manifestOf(page);
  ASSERT_FALSE(manifest.empty());
  const auto m = nlohmann::json::parse(manifest);
  const auto blobs = blobsOf(page);

  EXPECT_EQ(m.at("linked"), false);
  size_t files = 0;
  std::map<std::string, std::string> blobOfKind;
  for (const auto& [ext, kind] : m.at("files").items()) {
    const std::string blob = kind.at("blob");
    blobOfKind[ext] = blob;
    ASSERT_TRUE(blobs.count(blob)) << ext << " in blob " << blob;
    for (const ListedFile& f : listedFiles(kind)) {
      const auto& want = fx.pair(f.pair).files.at(ext);
      const auto& data = blobs.at(blob);
      ASSERT_TRUE(f.offset) << ext;
      ASSERT_LE(*f.offset + f.size, data.size()) << ext << " pair " << f.pair;
      EXPECT_EQ(std::vector<uint8_t>(data.begin() + static_cast<long>(*f.offset),
                                     data.begin() + static_cast<long>(*f.offset + f.size)),
                want)
          << ext << " pair " << f.pair;
      ++files;
      if (ext == "win" && f.pair == 0) {
        EXPECT_EQ(f.issue, "holds 40 bytes, more than the 32 this geometry gives");
      } else if (ext == "cnt" && f.pair == 1) {
        EXPECT_EQ(f.issue, "holds 10 of 16 bytes: truncated");
      } else if (f.expected == f.size) {
        EXPECT_FALSE(f.issue) << ext << " pair " << f.pair;
      }
      if (ext == "cnt") {
        EXPECT_EQ(f.expected, 16u);
      }
      if (ext == "gray") {
        EXPECT_EQ(f.expected, 48u);
      }
      if (ext == "cbrgb") {
        EXPECT_EQ(f.expected, 144u);  // cb=8x6 from the report
      }
    }
  }
  size_t onDisk = 0;
  for (const auto& p : fx.pairs) onDisk += p.files.size();
  EXPECT_EQ(files, onDisk);
  // Shared bytes are stored once: smo1 of pairs 1 and 2 at one offset, and
  // smo2 in smo1's blob.
  EXPECT_NE(manifest.find(R"("smo1": {"blob": "smo1", "pair_runs": [[1, 2]], "size_runs": [[64, 2]], "expected_runs": [[64, 2]], "offset": [0,0]})"),
            std::string::npos);
  EXPECT_EQ(blobOfKind["smo2"], "smo1");
  EXPECT_EQ(blobs.at("smo1").size(), 64u);

  // The saved report, byte for byte.
  EXPECT_NE(manifest.find("\"report\": {\"blob\": \"report\", \"offset\": 0, \"size\": " + std::to_string(report.size()) + "}"),
            std::string::npos);
  ASSERT_TRUE(blobs.count("report"));
  EXPECT_EQ(std::string(blobs.at("report").begin(), blobs.at("report").end()), report);
  for (const char* key : {"{\"version\": 2,", "\"geometry\": {\"dispW\": 8, \"dispH\": 6, \"sensW\": 4, \"sensH\": 3}",
                          "\"pairs\": 3,", "\"ffc_on\": 1, \"ffc_off\": 2, \"ffc_assumed\": false,",
                          "\"phases\": [0,1,2]", "\"formats\": {", "\"cb\": [[8,6], [8,6], [8,6]]}"})
    EXPECT_NE(manifest.find(key), std::string::npos) << key;

  // Grid cells say which file and pair they show.
  EXPECT_TRUE(std::regex_search(page, std::regex(R"re(<td class="cell [^"]*" data-pair="1"[^>]* data-ext="cnt">)re")));
  EXPECT_NE(page.find("<section id=\"explorer\"></section>"), std::string::npos);
  EXPECT_EQ(page.find("<section id=\"irp-folder\""), std::string::npos);
}

// A capture read file by file (not held) gives the same page as one held in
// memory: the blobs are written from the files read again, one at a time.
TEST(PageData, ReadOnDemandEmbedsTheSameBytes) {
  FakeCapture fx(3);
  putOddFiles(fx);
  std::string error;
  const auto held = irreport::loadCapture(fx.dir, nullptr, error);
  ASSERT_TRUE(held) << error;
  const auto onDemand = irreport::loadCapture(fx.dir, nullptr, error, irreport::LoadOptions{0});
  ASSERT_TRUE(onDemand) << error;
  ASSERT_TRUE(held->held);
  ASSERT_FALSE(onDemand->held);
  EXPECT_EQ(irreport::buildPage(*onDemand, irreport::analyseCapture(*onDemand)),
            irreport::buildPage(*held, irreport::analyseCapture(*held)));
}

// A linked page lists every file (sizes as listed, no offsets) and holds
// none of them: the saved report only, and the folder control.
TEST(PageData, LinkedPageListsFilesAndHoldsNone) {
  FakeCapture fx(3);
  putOddFiles(fx);
  const std::string report = fx.reportText();
  std::string error;
  const auto cap = fx.load(error, &report);
  ASSERT_TRUE(cap) << error;
  const std::string page =
      irreport::buildPage(*cap, irreport::analyseCapture(*cap), &report, irreport::PageFiles::Linked);
  const auto m = nlohmann::json::parse(manifestOf(page));
  EXPECT_EQ(m.at("linked"), true);
  EXPECT_EQ(m.at("capture_dir"), cap->dir);
  size_t files = 0;
  for (const auto& [ext, kind] : m.at("files").items()) {
    EXPECT_FALSE(kind.contains("blob")) << ext;
    for (const ListedFile& f : listedFiles(kind)) {
      EXPECT_FALSE(f.offset) << ext;
      EXPECT_EQ(f.size, fx.pair(f.pair).files.at(ext).size()) << ext << " pair " << f.pair;
      ++files;
    }
  }
  size_t onDisk = 0;
  for (const auto& p : fx.pairs) onDisk += p.files.size();
  EXPECT_EQ(files, onDisk);
  EXPECT_EQ(m.at("files").at("cnt").at("issues").at("1"), "holds 10 of 16 bytes: truncated");
  EXPECT_EQ(m.at("files").at("cnt").at("expected_runs"), nlohmann::json::parse("[[16, 3]]"));
  EXPECT_EQ(m.at("files").at("cnt").at("pair_runs"), nlohmann::json::parse("[[0, 3]]"));
  EXPECT_EQ(m.at("files").at("smo2").at("size_runs").back(), nlohmann::json::parse("[0, 1]"));  // empty, not unknown
  const auto blobs = blobsOf(page);
  EXPECT_EQ(blobs.size(), 1u);
  EXPECT_TRUE(blobs.count("report"));
  EXPECT_NE(page.find("<input type=\"file\" id=\"irp-folder-input\" webkitdirectory multiple>"), std::string::npos);
}

// Embedded up to the limit of pair file bytes, linked beyond.
TEST(PageData, DefaultModeByPairFileBytes) {
  irreport::Capture cap;
  cap.pairs.resize(2);
  cap.pairs[0].files["raw"].size = irreport::kEmbedLimitBytes / 2;
  cap.pairs[1].files["raw"].size = irreport::kEmbedLimitBytes / 2;
  EXPECT_EQ(irreport::pairFilesBytes(cap), irreport::kEmbedLimitBytes);
  EXPECT_EQ(irreport::defaultPageFiles(cap), irreport::PageFiles::Embedded);
  cap.pairs[1].files["gray"].size = 1;
  EXPECT_EQ(irreport::defaultPageFiles(cap), irreport::PageFiles::Linked);
}


// The pair name rule a linked page reads files by: the format's names and
// the page script's follow one table of cases.
TEST(PageData, PairNamesFollowTheSharedCases) {
  std::ifstream in(std::string(IRPROBE_CASES_DIR) + "/pair_names.json");
  ASSERT_TRUE(in);
  const auto cases = nlohmann::json::parse(in);
  EXPECT_EQ(cases.at("pattern"), capfmt::kPairNameFormat);
  for (const auto& c : cases.at("names")) {
    char buf[32];
    EXPECT_EQ(std::string(capfmt::pairName(buf, sizeof buf, c.at(0).get<int32_t>())), c.at(1).get<std::string>());
  }
}
