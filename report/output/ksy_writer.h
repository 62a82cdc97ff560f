// The capture format as Kaitai Struct descriptions (.ksy, YAML): one file per
// pair file kind, generated from capfmt's tables alone, so that a field
// added to the format description shows up here without touching this code.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace irreport {

struct KsyFile {
  std::string name;  // "win.ksy": the kind's extension
  std::string text;  // the whole .ksy document
};

// One file per kind of capfmt::kFileKinds, in the order a pair writes them.
std::vector<KsyFile> ksyFiles();

// A Kaitai identifier for a name of the format description: lower-case,
// anything but [a-z0-9_] made '_', and "f_" before a name that does not
// start with a letter ("41848" -> "f_41848", "2d78" -> "f_2d78").
std::string kaitaiId(std::string_view name);

}  // namespace irreport
