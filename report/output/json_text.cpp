// JSON text for the page and the files beside it.
#include "output/json_text.h"

#include <charconv>
#include <cstdio>

namespace irreport {

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // Quote and backslash get a backslash before them; bytes from 0x80 up pass through unchanged.
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", static_cast<unsigned>(c));
      out += esc;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string jsonNumber(double v) {
  char buf[32];
  // std::to_chars without a format writes the shortest text that reads back to the same double; 32
  // bytes fit any double.
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string jsonForScript(std::string json) {
  std::string out;
  out.reserve(json.size());
  for (size_t i = 0; i < json.size(); ++i) {
    // Checked before "<!--", so "</" becomes "<\/".
    if (json[i] == '<' && i + 1 < json.size() && json[i + 1] == '/') {
      out += "<\\";
    } else if (json.compare(i, 4, "<!--") == 0) {
      // Replaces only the '<'; the "!--" after it is copied on the next iterations.
      out += "\\u003c";
    } else {
      out += json[i];
    }
  }
  return out;
}

}  // namespace irreport
