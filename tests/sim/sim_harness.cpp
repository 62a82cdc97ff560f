// The harness behind the sim's tests: dlopen by path, the reset hook, a
// recording delegate and the call log.
#include "sim_harness.h"

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/platform.h"
#include "test.h"

namespace {

// Every function that reads or changes g_frames takes this lock first, because waitForFrames polls
// the list while frames are being recorded.
std::mutex g_framesMutex;
std::vector<FrameCall> g_frames;  // guarded by g_framesMutex

template <typename Fn>
void bind(Fn& fn, void* lib, const char* name) {
  // Whatever dlsym returns is stored as is, so a symbol the library lacks leaves fn null.
  fn = reinterpret_cast<Fn>(dlsym(lib, name));
}

// This test binary's own temporary directory, made at first use and removed
// when the binary exits (not when a child it forked does). The name is never
// destroyed, so the removal can still read it.
const std::string* g_tempDir = nullptr;
// The process that made the directory. Forked children inherit g_tempDir and the atexit handler,
// and this pid check keeps them from removing it.
pid_t g_tempOwner = 0;

void removeTempDir() {
  if (g_tempDir && getpid() == g_tempOwner) removeTree(*g_tempDir);
}

// The first call makes the directory and aborts if it cannot. Every later call reuses that
// directory, so all names share one place.
std::string tempPath(const char* name) {
  if (!g_tempDir) {
    const std::string dir = makeTempDir("irsim_test");
    if (dir.empty()) {
      std::fprintf(stderr, "cannot make a temporary directory for the call log\n");
      std::abort();
    }
    g_tempDir = new std::string(dir);
    g_tempOwner = getpid();
    std::atexit(removeTempDir);
  }
  return *g_tempDir + "/" + name;
}

}  // namespace

// IRSIM_SIMLIB, when set, replaces the relative root. For example, with it unset, "default" gives
// "simlib/default".
std::string variantDir(const std::string& variant) {
  const char* root = std::getenv("IRSIM_SIMLIB");
  return std::string(root ? root : "simlib") + "/" + variant;
}

SimApi& sim() {
  // The immediately-invoked lambda runs once, at the first call to sim(). Every later call returns
  // the same bound table.
  static SimApi api = [] {
    SimApi a;
    // RTLD_NOW resolves every symbol at load time. RTLD_LOCAL keeps this library's symbols out of
    // the global lookup.
    a.thermal = dlopen((variantDir("default") + "/ThermalSDK.dll").c_str(), RTLD_NOW | RTLD_LOCAL);
    a.core = dlopen((variantDir("default") + "/CoreSDKLib.dll").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!a.thermal || !a.core) {
      std::fprintf(stderr, "cannot load the default variant from %s\n", variantDir("default").c_str());
      std::abort();
    }
    a.base = plat::libraryBase(a.core);
    bind(a.Start, a.thermal, "Start");
    bind(a.Stop, a.thermal, "Stop");
    bind(a.SetNewIRFrameDelegate, a.thermal, "SetNewIRFrameDelegate");
    bind(a.SetTempBoundary, a.thermal, "SetTempBoundary");
    bind(a.SetUnitMode, a.thermal, "SetUnitMode");
    bind(a.ReadTemperatureAtPoint, a.thermal, "ReadTemperatureAtPoint");
    bind(a.GetBMP, a.core, "MAG_GetOutputBMPdata");
    bind(a.GetRGB, a.core, "MAG_GetOutputBMPdataRGB24");
    bind(a.GetTemp, a.core, "MAG_GetTemperatureData_Raw");
    bind(a.GetBar, a.core, "MAG_GetOutputColorBardata");
    bind(a.TriggerFFC, a.core, "MAG_TriggerFFC");
    bind(a.Reset, a.core, "irsim_Reset");
    return a;
  }();
  return api;
}

void useScenario(const std::string& scenario) {
  SimApi& s = sim();
  s.Reset();
  std::string pick = scenario;
  // Text containing '=' is taken as scenario contents and written to a temp file. Anything else is
  // passed through as given. For example, "mode=hot" becomes the path of scenario.txt.
  if (scenario.find('=') != std::string::npos) {
    pick = tempPath("scenario.txt");
    writeFile(pick, scenario.data(), scenario.size());
  }
  const std::string log = tempPath("calls.log");
  // The old log is deleted so that logLines only sees calls made under this scenario.
  std::remove(log.c_str());
  setenv("IRSIM_SCENARIO", pick.c_str(), 1);
  setenv("IRSIM_LOG", log.c_str(), 1);
  clearRecordedFrames();
}

std::vector<std::string> logLines() {
  return splitLines(readText(tempPath("calls.log")));
}

std::vector<std::string> logCalls() {
  std::vector<std::string> calls;
  // Drops everything up to the first space. For example, "12 Start" gives "Start". A line with no
  // space is kept whole, because npos + 1 wraps to 0.
  for (const std::string& line : logLines()) calls.push_back(line.substr(line.find(' ') + 1));
  return calls;
}

void recordFrame(const unsigned char* data, int width, int height, int pixelSize) {
  std::lock_guard<std::mutex> hold(g_framesMutex);
  // Only whether the pointer was null is kept, never the pointer itself.
  g_frames.push_back({data == nullptr, width, height, pixelSize});
}

std::vector<FrameCall> recordedFrames() {
  std::lock_guard<std::mutex> hold(g_framesMutex);
  // Returns a copy, so callers can walk it without holding the lock.
  return g_frames;
}

void clearRecordedFrames() {
  std::lock_guard<std::mutex> hold(g_framesMutex);
  g_frames.clear();
}

bool waitForFrames(size_t n, int timeoutMs) {
  // Polls every 5 ms and counts only the sleeps, so real elapsed time can run past timeoutMs. One
  // last check follows the loop.
  for (int waited = 0; waited < timeoutMs; waited += 5) {
    if (recordedFrames().size() >= n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return recordedFrames().size() >= n;
}

Discovery discover() {
  Discovery d;
  const unsigned char* gray = nullptr;
  const void* header = nullptr;
  // Channels 0 to 7 are tried in order, and the first one whose call succeeds with both pointers
  // set wins. If none does, d stays default.
  for (int ch = 0; ch < 8; ++ch) {
    if (sim().GetBMP(ch, &gray, &header) != 0 && gray && header) {
      d.channel = ch;
      d.gray = gray;
      // The device address is the header pointer minus a fixed offset of 0xaf0.
      d.dev = reinterpret_cast<uintptr_t>(header) - 0xaf0;
      break;
    }
  }
  return d;
}

size_t peekBytes(uintptr_t addr, void* dst, size_t len) { return plat::readMemory(addr, dst, len); }

size_t readable(uintptr_t addr, size_t len) { return plat::readableExtent(addr, len); }
