// End to end: a 6-pair simulated capture, turned into a page, rendered in
// headless Chromium; the rendered DOM is checked and a screenshot kept.
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "test.h"

namespace fs = std::filesystem;

namespace {

const char kChromium[] = "/usr/bin/chromium";

std::string chromium(const fs::path& profile) {
  // A fresh profile and no background traffic; `timeout` ends a hung browser.
  return std::string("timeout -k 5 120 ") + kChromium +
         " --headless --no-sandbox --disable-gpu --disable-quic --no-first-run --disable-background-networking"
         " --disable-component-update --disable-sync --user-data-dir=" + profile.string();
}

// The DOM without the embedded images' base64, so the regexes stay small.
std::string withoutImageData(const std::string& dom) {
  const std::string mark = "data:image/png;base64,";
  std::string out;
  size_t from = 0;
  for (size_t at = dom.find(mark); at != std::string::npos; at = dom.find(mark, from)) {
    out.append(dom, from, at - from).append("data:");
    from = dom.find('"', at);
    if (from == std::string::npos) from = dom.size();
  }
  return out.append(dom, from, std::string::npos);
}

int count(const std::string& text, const std::regex& re) {
  return static_cast<int>(std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator()));
}

}  // namespace

TEST(ReportPage, SimulatedCaptureRendersInChromium) {
  ASSERT_TRUE(fs::exists(kChromium)) << kChromium << " is missing: install Debian's chromium package";
  const std::string tool = envOr("IRPROBE_BIN"), simlib = envOr("IRPROBE_SIMLIB"), report = envOr("IRPROBE_REPORT");
  ASSERT_FALSE(tool.empty() || simlib.empty() || report.empty()) << "IRPROBE_BIN, IRPROBE_SIMLIB, IRPROBE_REPORT";
  const fs::path work = makeTempDir("irprobe_report_e2e");
  ASSERT_FALSE(work.empty()) << "cannot make a temporary directory";
  fs::create_directories(work / "out");

  ASSERT_EQ(runShell("cd '" + work.string() + "' && LD_LIBRARY_PATH='" + simlib + "/default' '" + tool +
                "' out 6 0 > report.txt"),
            0);
  ASSERT_EQ(runShell("'" + report + "' '" + (work / "out").string() + "' '" + (work / "report.txt").string() + "' -o '" +
                (work / "page.html").string() + "' > '" + (work / "gen.txt").string() + "'"),
            0)
      << readText((work / "gen.txt").string());

  const std::string shot = envOr("IRPROBE_REPORT_SHOT").empty() ? (work / "page.png").string() : envOr("IRPROBE_REPORT_SHOT");
  const std::string url = "file://" + (work / "page.html").string();
  ASSERT_EQ(runShell(chromium(work / "profile1") + " --dump-dom '" + url + "' > '" + (work / "dom.html").string() +
                "' 2> '" + (work / "chromium.log").string() + "'"),
            0)
      << readText((work / "chromium.log").string());
  ASSERT_EQ(runShell(chromium(work / "profile2") + " --window-size=1400,1100 --screenshot='" + shot + "' '" + url +
                "' 2>> '" + (work / "chromium.log").string() + "'"),
            0)
      << readText((work / "chromium.log").string());

  const std::string full = readText((work / "dom.html").string());
  EXPECT_NE(full.find("src=\"data:image/png;base64,iVBORw0KGgo"), std::string::npos) << "no embedded PNG";
  const std::string dom = withoutImageData(full);
  ASSERT_NE(dom.find("<table id=\"changes\""), std::string::npos) << "no change view in the rendered DOM";
  // FFC before pair 6/3 = 2 and 2*6/3 = 4, as the run's report printed them.
  EXPECT_TRUE(std::regex_search(dom, std::regex(R"re(<th class="pair ffc-on" data-pair="2">)re")));
  EXPECT_TRUE(std::regex_search(dom, std::regex(R"re(<th class="pair ffc-off" data-pair="4">)re")));
  // The simulated correction buffers change when FFC goes on: ref is new
  // there (its pointer is set at the switch) and the offset maps move.
  const std::regex changedAtOn(R"re(<tr data-table="(\w+)" data-ffc-on-diff="([1-9]\d*)")re");
  EXPECT_GE(count(dom, changedAtOn), 3) << "tables changing at the FFC-on pair";
  EXPECT_TRUE(std::regex_search(dom, std::regex(R"re(<tr data-table="b00" data-ffc-on-diff="[1-9])re")));
  EXPECT_TRUE(std::regex_search(dom, std::regex(R"re(<td class="cell c-\w+ ffc-on" data-pair="2" data-diff-bytes="[1-9]\d*")re")));
  // The header record never moves and is listed apart.
  const size_t unchanged = dom.find("id=\"unchanged\"");
  ASSERT_NE(unchanged, std::string::npos);
  EXPECT_NE(dom.find("data-table=\"hdr\"", unchanged), std::string::npos);
  EXPECT_EQ(dom.find("<tr data-table=\"hdr\""), std::string::npos);
  // Contact sheet: six rows, each with gray, RGB, callback, raw (two views) and temperature.
  EXPECT_EQ(count(dom, std::regex(R"re(<tr data-pair="\d">)re")), 6);
  EXPECT_EQ(count(dom, std::regex(R"re(<td class="img" data-kind="(gray|rgb|cbrgb|raw16|raw|t32)"><figure><(a|img) )re")), 36);
  EXPECT_EQ(dom.find("class=\"img missing\""), std::string::npos);
  EXPECT_TRUE(std::regex_search(dom, std::regex(R"re(raw range \d+\.\.\d+)re")));
  // Plots with the switches drawn.
  for (const char* id : {"plot-cnt-e0", "plot-cnt-ffcstate", "plot-win-hi", "plot-frames", "plot-points"})
    EXPECT_NE(dom.find(std::string("<svg id=\"") + id + "\""), std::string::npos) << id;
  EXPECT_EQ(count(dom, std::regex(R"re(<line class="ffc-on" data-pair="2")re")), 14);
  EXPECT_TRUE(std::regex_search(dom, std::regex(R"re(<svg id="plot-points"[^>]*data-series="12")re")));
  EXPECT_EQ(dom.find("id=\"notes\""), std::string::npos) << "a clean capture has no notes";

  ASSERT_TRUE(fs::exists(shot));
  EXPECT_GT(fs::file_size(shot), 20000u) << "screenshot looks empty";
  removeTree(work.string());
}

// The command line on bad input: exit 2 for usage, 1 with one short line for
// a report that cannot be one, 0 with a note for a pair file that cannot be
// read. `timeout` turns a blocking read into a failure instead of a hang.
TEST(ReportPage, CommandLineOnBadInput) {
  const std::string report = envOr("IRPROBE_REPORT");
  ASSERT_FALSE(report.empty()) << "IRPROBE_REPORT";
  const fs::path work = fs::temp_directory_path() / ("irprobe_report_cli_" + std::to_string(std::random_device{}()));
  fs::remove_all(work);
  fs::create_directories(work / "cap");
  std::string hdr(96, '\0');
  hdr[0] = 40;
  hdr[4] = 8;
  hdr[8] = 6;
  std::ofstream(work / "cap" / "pair_000.hdr", std::ios::binary) << hdr;
  std::ofstream(work / "cap" / "pair_000.gray", std::ios::binary) << std::string(48, '\x10');
  fs::create_directory(work / "cap" / "pair_000.raw");  // a pair file that cannot be read, even by root
  ASSERT_EQ(mkfifo((work / "fifo").c_str(), 0600), 0);
  std::ofstream(work / "cr.txt", std::ios::binary) << "T=0000000000001000 C=0000000000002000\r" + std::string(15000, 'x') + "\r";

  const std::string cap = "'" + (work / "cap").string() + "'";
  const std::string err = " 2> '" + (work / "err.txt").string() + "'";
  const std::string bin = "timeout 20 '" + report + "' ";
  struct Call {
    const char* name;
    std::string args;
    int exit;
  };
  const Call calls[] = {
      {"empty output name", cap + " -o ''", 2},
      {"output named twice", cap + " -o a.html -o b.html", 2},
      {"memory budget missing", cap + " --memory-budget", 2},
      {"memory budget not a number", cap + " --memory-budget lots", 2},
      {"memory budget negative", cap + " --memory-budget -1", 2},
      {"memory budget with a unit", cap + " --memory-budget 64M", 2},
      {"memory budget past 1 TiB", cap + " --memory-budget 1048577", 2},
      {"memory budget given twice", cap + " --memory-budget 1 --memory-budget 2", 2},
      {"FIFO as the report", cap + " '" + (work / "fifo").string() + "' -o '" + (work / "p.html").string() + "'", 1},
      {"device as the report", cap + " /dev/zero -o '" + (work / "p.html").string() + "'", 1},
      {"report with CR-only line ends", cap + " '" + (work / "cr.txt").string() + "' -o '" + (work / "p.html").string() + "'", 1},
      {"memory budget of nothing", cap + " --memory-budget 0 -o '" + (work / "p.html").string() + "'", 0},
      {"unreadable pair file", cap + " -o '" + (work / "p.html").string() + "'", 0},
  };
  for (const Call& c : calls) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(runShell(bin + c.args + " > /dev/null" + err), c.exit) << readText((work / "err.txt").string());
    const std::string text = readText((work / "err.txt").string());
    if (c.exit == 1) {
      EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
      EXPECT_LT(text.size(), 400u) << text;
    }
  }
  EXPECT_NE(readText((work / "p.html").string()).find("pair_000.raw is a directory, not a file: not read"), std::string::npos);
  fs::remove_all(work);
}

// The largest display the tool produces (1000 x 1000, about 8 MB a pair)
// still gives a page with all its data, and the fields file beside it.
TEST(ReportPage, LargestDisplayGivesAPage) {
  const std::string tool = envOr("IRPROBE_BIN"), simlib = envOr("IRPROBE_SIMLIB"), report = envOr("IRPROBE_REPORT");
  ASSERT_FALSE(tool.empty() || simlib.empty() || report.empty()) << "IRPROBE_BIN, IRPROBE_SIMLIB, IRPROBE_REPORT";
  const fs::path work = fs::temp_directory_path() / ("irprobe_report_big_" + std::to_string(std::random_device{}()));
  fs::remove_all(work);
  fs::create_directories(work / "out");
  ASSERT_EQ(runShell("cd '" + work.string() + "' && IRSIM_SCENARIO=geom1000 LD_LIBRARY_PATH='" + simlib + "/default' '" +
                tool + "' out 3 0 > report.txt"),
            0);
  ASSERT_EQ(runShell("cd '" + work.string() + "' && '" + report + "' out report.txt -o page.html > gen.txt 2>&1"), 0)
      << readText((work / "gen.txt").string());
  const std::string page = readText((work / "page.html").string());
  EXPECT_NE(page.find("\"geometry\": {\"dispW\": 1000, \"dispH\": 1000, \"sensW\": 500, \"sensH\": 500}"),
            std::string::npos);
  EXPECT_NE(page.find("<script type=\"application/octet-stream\" id=\"irp-blob-rgb\">"), std::string::npos);
  EXPECT_EQ(count(page, std::regex(R"re(<tr data-pair="\d">)re")), 3) << "contact sheet rows";
  const std::string fields = readText((work / "page.fields.json").string());
  EXPECT_EQ(fields.rfind("{\"ffc_on\": 1, \"ffc_off\": 2, \"weak_phases\": [0, 1, 2],", 0), 0u);
  EXPECT_NE(fields.find("\"rgb\": {\"type\": \"u8\", \"elements\": 3000000,"), std::string::npos);
  fs::remove_all(work);
}
