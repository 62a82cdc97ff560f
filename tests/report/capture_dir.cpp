// A capture held in memory written out as a capture directory.
#include "capture_dir.h"

#include <fstream>
#include <string>

#include "format/capture_format.h"

namespace capdir {

// Creates dir and any missing parents first, then writes one file per held (extension, data) entry
// of each pair, naming it from the pair's index via capfmt::pairName into a buffer of kPairNameCap
// chars.
void writeCaptureDir(const irreport::Capture& cap, const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  for (const irreport::PairFiles& p : cap.pairs)
    for (const auto& [ext, f] : p.files) {
      char name[capfmt::kPairNameCap];
      const std::string file = std::string(capfmt::pairName(name, sizeof name, p.index)) + "." + ext;
      // The stream is a temporary, so the file is closed at the end of this statement; binary mode
      // writes the held bytes unchanged.
      std::ofstream(dir / file, std::ios::binary)
          .write(reinterpret_cast<const char*>(f.held->data()), static_cast<std::streamsize>(f.held->size()));
    }
}

}  // namespace capdir
