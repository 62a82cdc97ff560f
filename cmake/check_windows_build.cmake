# Run by the `windows_build_present` test: the wine tests of a native build
# need the Windows cross build's irprobe.exe in BUILD_DIR.
if(NOT EXISTS "${BUILD_DIR}/irprobe.exe")
  message(FATAL_ERROR "${BUILD_DIR}/irprobe.exe is missing: build the windows preset first "
                      "(cmake --preset windows && cmake --build --preset windows), then run these tests again")
endif()
message(STATUS "found ${BUILD_DIR}/irprobe.exe")
