// The Windows build of irprobe-report (irprobe-report.exe under wine) makes
// the same page and fields.json as the native build for the same capture.
// Given the same relative paths they are byte-identical; given absolute
// paths the directory shown differs (a Windows program may see it as
// Z:\...), and with that one text normalised they are identical again.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "test.h"

namespace fs = std::filesystem;

namespace {

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// The directory as the page's summary shows it.
std::string shownDirectory(const std::string& page) {
  std::smatch m;
  return std::regex_search(page, m, std::regex("<dt>directory</dt><dd>([^<]*)</dd>")) ? m[1].str() : "";
}

void replaceAll(std::string& s, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
}

}  // namespace

TEST(ReportOnWindows, SamePageAsNative) {
  const std::string tool = envOr("IRPROBE_BIN"), simlib = envOr("IRPROBE_SIMLIB"), report = envOr("IRPROBE_REPORT"),
                    exe = envOr("IRPROBE_REPORT_EXE"), tools = envOr("IRPROBE_TOOLS");
  ASSERT_FALSE(tool.empty() || simlib.empty() || report.empty() || exe.empty() || tools.empty())
      << "IRPROBE_BIN, IRPROBE_SIMLIB, IRPROBE_REPORT, IRPROBE_REPORT_EXE, IRPROBE_TOOLS";
  ASSERT_TRUE(fs::exists(exe)) << exe << ": build the windows preset first";
  const fs::path work = fs::temp_directory_path() / ("irprobe_report_wine_" + std::to_string(std::random_device{}()));
  fs::remove_all(work);
  fs::create_directories(work / "out");
  const std::string cd = "cd " + quoted(work.string()) + " && ";
  ASSERT_EQ(runShell(cd + "LD_LIBRARY_PATH=" + quoted(simlib + "/default") + " " + quoted(tool) + " out 6 0 > report.txt"), 0);

  // Relative paths: byte for byte the same page and fields.
  ASSERT_EQ(runShell(cd + quoted(report) + " out report.txt -o native.html > native.txt"), 0) << readText((work / "native.txt").string());
  ASSERT_EQ(runShell(cd + quoted(tools + "/wine-run.sh") + " " + quoted(exe) + " out report.txt -o windows.html > windows.txt 2>&1"), 0)
      << readText((work / "windows.txt").string());
  const std::string native = readText((work / "native.html").string()), windows = readText((work / "windows.html").string());
  ASSERT_GT(native.size(), 100000u);
  EXPECT_NE(native.find("id=\"irp-blob-gray\""), std::string::npos);
  EXPECT_TRUE(native == windows) << "the pages differ, first at byte "
                                 << std::mismatch(native.begin(), native.end(), windows.begin(), windows.end()).first -
                                        native.begin();
  EXPECT_EQ(readText((work / "native.fields.json").string()), readText((work / "windows.fields.json").string()));
  EXPECT_FALSE(readText((work / "native.fields.json").string()).empty());

  // Absolute paths: only the directory shown may differ.
  const std::string dir = (work / "out").string(), log = (work / "report.txt").string();
  ASSERT_EQ(runShell(cd + quoted(report) + " " + quoted(dir) + " " + quoted(log) + " -o native-abs.html > /dev/null"), 0);
  ASSERT_EQ(runShell(cd + quoted(tools + "/wine-run.sh") + " " + quoted(exe) + " " + quoted(dir) + " " + quoted(log) +
                " -o windows-abs.html > /dev/null 2>&1"),
            0);
  const std::string nativeAbs = readText((work / "native-abs.html").string());
  std::string windowsAbs = readText((work / "windows-abs.html").string());
  const std::string shown = shownDirectory(windowsAbs);
  ASSERT_FALSE(shown.empty());
  replaceAll(windowsAbs, shown, shownDirectory(nativeAbs));
  EXPECT_TRUE(nativeAbs == windowsAbs) << "directory shown as " << shown;
  fs::remove_all(work);
}
