// The camera's life: created from the scenario at first use, started and
// stopped by the entry points, frames delivered by a thread of its own.
// Nothing here has a static destructor that the thread could outlive: the
// camera, its mutex and its thread object are never destroyed at exit.
#include "camera.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "call_log.h"
#include "device_layout.h"
#include "image_globals.h"
#include "scene.h"

namespace {

// Created by the first lockedCamera call and destroyed only by resetCamera.
Camera* g_camera = nullptr;  // guarded by cameraMutex()
// Atomic so that finishedFrame can read it before an entry point takes the mutex.
std::atomic<uint32_t> g_finished{0};  // written under cameraMutex(), read without it

std::condition_variable& wake() {
  // Shared by deliveryLoop, which waits on it with cameraMutex, and by stopCamera, which notifies
  // it. It is heap-allocated and never deleted.
  static std::condition_variable* cv = new std::condition_variable;
  return *cv;
}

// The scenario named by IRSIM_SCENARIO: a name, or a key=value file.
void chooseScenario(Scenario& s) {
  const char* pick = std::getenv("IRSIM_SCENARIO");
  // An unset or empty variable means "default". A built-in name is tried first, then a file path.
  // If neither works, the scenario keeps its values and is logged as the default.
  if (!pick || !*pick) pick = "default";
  if (namedScenario(s, pick)) {
    logCallAt(0, "scenario(%s)", s.name);
    return;
  }
  FILE* f = std::fopen(pick, "rb");
  if (!f) {
    logCallAt(0, "scenario(default)");
    logCallAt(0, "unknown_scenario(%s)", pick);
    return;
  }
  char text[4096];
  // At most 4095 bytes are read, so a longer file is cut off. The terminating NUL makes the text a
  // C string.
  const size_t n = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  text[n] = 0;
  char bad[256];
  applyScenarioText(s, text, bad, sizeof bad);
  logCallAt(0, "scenario(%s)", s.name);
  logCallAt(0, "scenario_file(%s)", pick);
  if (bad[0]) logCallAt(0, "unknown_keys(%s)", bad);
}

// The display size the tool settles on for a header size.
void toolGeometry(int w, int h, int& dw, int& dh) {
  // Sizes outside 1..1000 fall back to 160 by 120, so a 1280 by 1024 header gives 160 by 120.
  const bool valid = w >= 1 && w <= 1000 && h >= 1 && h <= 1000;
  dw = valid ? w : 160;
  dh = valid ? h : 120;
}

constexpr size_t kTinyImageBytes = 48;

Exposed exposed(size_t bytes, bool flushEnd = false) {
  Exposed e;
  // A zero size still maps one byte but reports 0 writable bytes; a failed map also reports 0.
  e.data = mapGuarded(bytes ? bytes : 1, flushEnd, &e.block);
  e.bytes = e.data ? bytes : 0;
  return e;
}

Camera* createCamera() {
  Camera* c = new Camera;
  chooseScenario(c->sc);
  char why[200];
  c->ready = checkImageGlobals(why, sizeof why);
  if (!c->ready) {
    logCallAt(msSinceLoad(), "image_check(failed:%s)", why);
    std::fprintf(stderr, "CoreSDKLib simulator: %s\n", why);
  } else {
    clearImageGlobals();
  }
  const Scenario& s = c->sc;
  // Negative sizes clamp to 0, and the sensor is half the display on each side: a 320 by 240
  // display has a 160 by 120 sensor.
  c->dispW = std::max(s.width, 0);
  c->dispH = std::max(s.height, 0);
  c->sensW = c->dispW >> 1;
  c->sensH = c->dispH >> 1;
  c->dispPx = static_cast<size_t>(c->dispW) * c->dispH;
  c->sensPx = static_cast<size_t>(c->sensW) * c->sensH;
  int tw = 0, th = 0;
  toolGeometry(s.width, s.height, tw, th);
  const size_t toolDisp = static_cast<size_t>(tw) * th;
  const size_t toolSens = static_cast<size_t>(tw >> 1) * (th >> 1);
  // Buffers must cover both the camera's geometry and the tool's. For example, a width of 0 gives
  // the tool 160 by 120, with 4800 sensor pixels, so rawBytes is 9600 and mapBytes is 19200, even
  // though the camera renders nothing.
  c->grayBytes = std::max(c->dispPx, toolDisp);
  c->rawBytes = std::max(c->sensPx, toolSens) * 2;
  c->mapBytes = std::max(c->sensPx, toolSens) * 4;

  // The record is at least the minimum size and grows to hold the segments when nsegs is within
  // the held limit. An explicit recordBytes in the scenario takes precedence over either.
  size_t need = simdev::kMinRecordBytes;
  if (s.nsegs <= simdev::kMaxSegmentsHeld)
    need = std::max<size_t>(need, simdev::kGainTable + static_cast<size_t>(s.nsegs) * simdev::kSegmentBytes);
  c->devLen = s.recordBytes ? s.recordBytes : need;
  c->dev = mapGuarded(c->devLen, false, &c->devBlock);
  if (!c->dev) c->devLen = 0;

  // shortGray maps gray at half of the tool's display bytes and raw at one byte per tool sensor
  // pixel, both with flushEnd set.
  if (s.shortGray) {
    c->gray = exposed(toolDisp / 2, true);
    c->raw = exposed(toolSens, true);
  } else {
    c->gray = exposed(c->grayBytes);
    c->raw = exposed(c->rawBytes);
  }
  c->ref = exposed(c->rawBytes);
  for (Exposed& e : c->slots) e = exposed(c->rawBytes);
  c->smoRecord = exposed(64);
  c->smoBuf = exposed(c->rawBytes);
  c->smoAcc = exposed(c->mapBytes);
  c->f20 = exposed(c->rawBytes);
  c->e0acc = exposed(c->mapBytes);
  c->e0buf = exposed(c->rawBytes);
  c->stream = exposed(simstream::kRecordBytes);
  c->barData = exposed(4096);
  c->barInfo = exposed(64);
  if (s.badFrames) {
    c->badImage = exposed(std::max<size_t>(640 * 480 * 3, c->dispPx * 4));
    c->tinyImage = exposed(kTinyImageBytes, true);
  }

  c->sensor.assign(c->sensPx, 0);
  c->out.assign(c->sensPx, 0);
  c->prevOut.assign(c->sensPx, 0);
  c->offsets.assign(c->sensPx, 0);
  c->refFrame.assign(c->sensPx, 0);
  c->shutterSum.assign(c->sensPx, 0);
  c->smooth.assign(c->sensPx, 0);
  c->smoothSum.assign(c->sensPx, 0);
  c->tempMap.assign(c->sensPx, 0);
  c->grayImg.assign(c->dispPx, 0);
  c->rgbImg.assign(c->dispPx * 3, 0);

  // The order matters: layout first, then the power-on reference, correction off, and frame 0
  // rendered without advancing, before the finished counter is published.
  writeLayout(*c);
  captureReference(*c, kShutterCelsius - 2.0);  // the power-on reference
  switchFfc(*c, false);
  produceFrame(*c, false);
  g_finished.store(c->frameNo);
  return c;
}

void releaseCamera(Camera* c) {
  unmapBlock(c->devBlock);
  Exposed* all[] = {&c->gray, &c->raw, &c->ref, &c->smoRecord, &c->smoBuf, &c->smoAcc, &c->f20,
                    &c->e0acc, &c->e0buf, &c->stream, &c->barData, &c->barInfo, &c->badImage, &c->tinyImage};
  for (Exposed* e : all) unmapBlock(e->block);
  for (Exposed& e : c->slots) unmapBlock(e.block);
  delete c;
}

// A malformed delegate call for frame k of bad_frames, or false for a good one.
bool badCall(Camera& c, uint32_t k, const unsigned char*& data, int& w, int& h, int& ps) {
  // Odd frames are delivered normally. Even frames cycle through eight faults by (k/2)%8: frame 0
  // gets null data, frame 2 a zero width, frame 6 a pixel size of 4, and frame 16 starts the cycle
  // again.
  if (k % 2 == 1) return false;
  data = c.badImage.data;
  w = c.dispW;
  h = c.dispH;
  ps = 3;
  switch ((k / 2) % 8) {
    case 0: data = nullptr; break;
    case 1: w = 0; break;
    case 2: h = -1; break;
    case 3: ps = 4; break;
    case 4: w = 640; h = 480; break;
    // Sizes whose byte count overflows 64 bits, or lies one pixel past a
    // 320 x 240 image, over a buffer of only kTinyImageBytes: a reader that
    // believes the size faults on the page behind it.
    case 5: data = c.tinyImage.data; w = 0x7fffffff; h = 0x7fffffff; break;
    case 6: data = c.tinyImage.data; w = 2000000000; h = 1900000000; break;
    default: data = c.tinyImage.data; w = 76801; h = 1; break;
  }
  return true;
}

void deliveryLoop(Camera* c) {
  using clock = std::chrono::steady_clock;
  std::unique_lock<std::mutex> hold(cameraMutex());
  // The period is whole microseconds: 9 fps gives 111111 µs.
  const auto period = std::chrono::microseconds(1000000 / c->sc.fps);
  auto next = clock::now() + period;
  while (!c->stopRequested) {
    // The wait releases the mutex and returns early once a stop is requested and notified.
    wake().wait_until(hold, next, [c] { return c->stopRequested; });
    if (c->stopRequested) break;
    next += period;
    // A loop that falls behind restarts its schedule from now instead of sending a burst of frames
    // to catch up.
    if (next < clock::now()) next = clock::now() + period;
    // After the limit the loop keeps ticking but produces and delivers nothing until it is
    // stopped.
    if (c->sc.framesStopAfter >= 0 && c->frameNo >= static_cast<uint32_t>(c->sc.framesStopAfter)) continue;
    produceFrame(*c, true);
    g_finished.store(c->frameNo);
    logCall("frame(%u)", c->frameNo);
    const unsigned char* data = c->frameImg.data();
    int w = c->dispW, h = c->dispH, ps = 3;
    const bool bad = c->sc.badFrames && badCall(*c, c->frameNo, data, w, h, ps);
    // The delegate and frame number are copied while locked, because entry points may change the
    // camera while the lock is released.
    const IrsimFrameDelegate deliver = c->delegate;
    if (!deliver) continue;
    const uint32_t delivering = c->frameNo;
    // The callback runs unlocked, so the delegate may call entry points, including stopCamera,
    // without deadlocking.
    hold.unlock();
    deliver(data, w, h, ps);
    hold.lock();
    // The delegate has returned: the tool holds this frame's image.
    if (!bad && !c->stopRequested) logCall("delivered(%u)", delivering);
  }
}

}  // namespace

std::mutex& cameraMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}

// The caller must hold cameraMutex; the first call opens the call log before the scenario is read.
Camera& lockedCamera() {
  if (!g_camera) {
    openCallLog();
    g_camera = createCamera();
  }
  return *g_camera;
}

int startCamera() {
  std::lock_guard<std::mutex> hold(cameraMutex());
  Camera& c = lockedCamera();
  // A camera that failed the image check never starts, and 0 is returned.
  if (!c.ready) return 0;
  // A second start while the thread runs creates no new thread and returns startResult again.
  if (!c.thread) {
    c.stopRequested = false;
    c.tBase = msSinceLoad();
    std::memcpy(imageAt(imgoff::kTBase), &c.tBase, 4);
    std::memcpy(imageAt(imgoff::kTNow), &c.tBase, 4);
    put32(c, simdev::kStatus, simdev::kStatusStreaming);
    c.thread = new std::thread(deliveryLoop, &c);
  }
  return c.sc.startResult;
}

uint32_t finishedFrame() { return g_finished.load(); }

void logSaw(const Camera& c, const char* name, uint32_t atEntry) {
  logCall("saw(%s,%u,%u)", name, c.frameNo, atEntry);
}

void logStop() {
  std::lock_guard<std::mutex> hold(cameraMutex());
  Camera& c = lockedCamera();
  // Only a running thread is flagged, so the next loop pass produces no further frame line.
  if (c.thread) c.stopRequested = true;
  logCall("Stop()");
}

int stopCamera() {
  // The join happens outside the lock, because the loop must relock the mutex to see the stop and
  // exit. The return value is 1 on every path.
  std::thread* t = nullptr;
  {
    std::lock_guard<std::mutex> hold(cameraMutex());
    if (!g_camera || !g_camera->thread) return 1;
    g_camera->stopRequested = true;
    t = g_camera->thread;
    if (t->get_id() == std::this_thread::get_id()) return 1;  // called from the delegate: the loop ends after it
    g_camera->thread = nullptr;
    put32(*g_camera, simdev::kStatus, simdev::kStatusPowered);
  }
  // The notify comes after the lock is released so that the woken loop can take the mutex at once.
  wake().notify_all();
  t->join();
  delete t;
  return 1;
}

void resetCamera() {
  stopCamera();
  std::lock_guard<std::mutex> hold(cameraMutex());
  // The pointer is cleared so that the next lockedCamera call rebuilds the camera from the
  // environment.
  if (g_camera) releaseCamera(g_camera);
  g_camera = nullptr;
}
