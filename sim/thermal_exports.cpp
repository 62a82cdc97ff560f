// ThermalSDK's exports. The library has no load-time dependency on
// CoreSDKLib, so it loads on its own; each call finds CoreSDKLib at run time
// (already loaded, else by name, else beside this library) and forwards to
// its irsim_ entry point. IRSIM_THERMAL_NO_DELEGATE leaves out
// SetNewIRFrameDelegate; IRSIM_THERMAL_MINIMAL keeps only Start, Stop and
// SetNewIRFrameDelegate.
#include <atomic>
#include <cstdio>
#include <cstring>

#include "sim_export.h"
#include "sim_os.h"

namespace {

constexpr const char kCoreName[] = "CoreSDKLib.dll";

// The directory of this library with CoreSDKLib's file name appended.
bool besideThisLibrary(char* out, size_t cap) {
  char dir[1024];
  if (!simos::libraryDirectory(reinterpret_cast<const void*>(&besideThisLibrary), dir, sizeof dir)) return false;
  return std::snprintf(out, cap, "%s%s", dir, kCoreName) < static_cast<int>(cap);
}

void* coreLibrary() {
  static std::atomic<void*> cached{nullptr};
  void* lib = cached.load(std::memory_order_acquire);
  if (lib) return lib;
  char beside[1024];
  lib = simos::loadedLibrary(kCoreName);
  if (!lib) lib = simos::loadLibrary(kCoreName);
  if (!lib && besideThisLibrary(beside, sizeof beside)) lib = simos::loadLibrary(beside);
  if (lib) cached.store(lib, std::memory_order_release);
  return lib;
}

void* coreEntry(const char* name) {
  void* lib = coreLibrary();
  if (!lib) return nullptr;
  return simos::findSymbol(lib, name);
}

// Calls CoreSDKLib's irsim_<name> with the arguments; 0 when it is missing.
template <typename Fn, typename... Args>
int forward(const char* name, Args... args) {
  void* entry = coreEntry(name);
  if (!entry) return 0;
  return reinterpret_cast<Fn>(entry)(args...);
}

}  // namespace

IRSIM_EXPORT int Start() { return forward<int (*)()>("irsim_Start"); }

IRSIM_EXPORT int Stop() { return forward<int (*)()>("irsim_Stop"); }

#if !defined(IRSIM_THERMAL_NO_DELEGATE)
IRSIM_EXPORT int SetNewIRFrameDelegate(IrsimFrameDelegate delegate) {
  return forward<int (*)(IrsimFrameDelegate)>("irsim_SetNewIRFrameDelegate", delegate);
}
#endif

#if !defined(IRSIM_THERMAL_MINIMAL)
IRSIM_EXPORT int SetTempBoundary(double low, double high, double alarm) {
  return forward<int (*)(double, double, double)>("irsim_SetTempBoundary", low, high, alarm);
}

IRSIM_EXPORT int SetUnitMode(int mode) { return forward<int (*)(int)>("irsim_SetUnitMode", mode); }

IRSIM_EXPORT int ReadTemperatureAtPoint(int x, int y, void* result64) {
  return forward<int (*)(int, int, void*)>("irsim_ReadTemperatureAtPoint", x, y, result64);
}
#endif
