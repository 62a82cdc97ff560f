// A capture held in memory written out as a capture directory, for the tests
// that read it back through the loader.
#pragma once
#include <filesystem>

#include "load/capture_model.h"

namespace capdir {

// Writes every held file of `cap` into `dir` (created) as pair_NNN.ext.
void writeCaptureDir(const irreport::Capture& cap, const std::filesystem::path& dir);

}  // namespace capdir
