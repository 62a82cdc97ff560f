// Loading the SDK's two libraries from the fixed SDK directory and binding
// the entry points by name.
#include "sdk/binding.h"

#include "driver/console.h"
#include "driver/exit_codes.h"
#include "format/capture_format.h"
#include "platform/platform.h"

const char kSdkDir[] = "C:\\Project\\RAR160A\\IR_Camera_SDK-1.0.1\\windows\\windows\\app";

namespace {

// Binds one entry point into a typed function pointer.
template <typename Fn>
void bind(Fn& slot, void* lib, const char* name) {
  slot = reinterpret_cast<Fn>(plat::findSymbol(lib, name));
}

}  // namespace

int loadSdk(SdkApi& api) {
  // Set before either library is loaded, so both loads below run with this directory setting in
  // place.
  plat::setLibraryDir(kSdkDir);
  api.thermal = plat::loadLibrary("ThermalSDK.dll");
  api.core = plat::loadLibrary("CoreSDKLib.dll");
  // The handle line is printed before the null check, so a failed load still shows which of the
  // two handles came back null.
  report(capfmt::line::kHandles, api.thermal, api.core);
  if (!api.thermal || !api.core) return kExitNoLibrary;
  // Taken only after both handles are known to be non-null.
  api.coreBase = plat::libraryBase(api.core);

  bind(api.Start, api.thermal, "Start");
  bind(api.Stop, api.thermal, "Stop");
  bind(api.SetNewIRFrameDelegate, api.thermal, "SetNewIRFrameDelegate");
  bind(api.SetTempBoundary, api.thermal, "SetTempBoundary");
  bind(api.SetUnitMode, api.thermal, "SetUnitMode");
  bind(api.ReadTemperatureAtPoint, api.thermal, "ReadTemperatureAtPoint");
  bind(api.MAG_GetOutputBMPdata, api.core, "MAG_GetOutputBMPdata");
  bind(api.MAG_GetOutputBMPdataRGB24, api.core, "MAG_GetOutputBMPdataRGB24");
  bind(api.MAG_GetTemperatureData_Raw, api.core, "MAG_GetTemperatureData_Raw");
  bind(api.MAG_GetOutputColorBardata, api.core, "MAG_GetOutputColorBardata");

  // Six of the ten bound addresses are printed, in the order of the entry_points line; each is
  // cast to void* for its %p.
  report(capfmt::line::kEntryPoints, reinterpret_cast<void*>(api.Start),
         reinterpret_cast<void*>(api.ReadTemperatureAtPoint), reinterpret_cast<void*>(api.MAG_GetOutputBMPdata),
         reinterpret_cast<void*>(api.MAG_GetOutputBMPdataRGB24),
         reinterpret_cast<void*>(api.MAG_GetTemperatureData_Raw),
         reinterpret_cast<void*>(api.MAG_GetOutputColorBardata));

  // Only these four are required; the other six may stay null, so callers must test them before
  // calling.
  if (!api.Start || !api.SetNewIRFrameDelegate || !api.MAG_GetOutputBMPdata || !api.MAG_GetOutputBMPdataRGB24) {
    report(capfmt::line::kMissingExport);
    return kExitMissingExport;
  }
  return 0;
}

void bindTriggerFFC(SdkApi& api) {
  // Expects loadSdk to have set api.core; the result is not checked here, and the printed address
  // shows whether it bound.
  bind(api.MAG_TriggerFFC, api.core, "MAG_TriggerFFC");
  report(capfmt::line::kTriggerFFCAddress, reinterpret_cast<void*>(api.MAG_TriggerFFC));
  flushReport();
}

void stopCamera(const SdkApi& api) {
  if (api.Stop) api.Stop();
}
