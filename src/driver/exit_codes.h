// The tool's exit codes, in the order a run can reach them.
#pragma once

constexpr int kExitDone = 0;            // the run completed ("done")
constexpr int kExitNoLibrary = 1;       // ThermalSDK.dll or CoreSDKLib.dll could not be loaded
constexpr int kExitMissingExport = 2;   // a required entry point is missing ("missing export")
constexpr int kExitNoChannel = 3;       // no channel 0..7 delivered an image ("no channel")
constexpr int kExitNoMemory = 4;        // the capture buffers could not be allocated
