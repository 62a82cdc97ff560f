// Base64 encoding (RFC 4648, with padding) for data: URIs and the data
// embedded in the page.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace irreport {

std::string base64(const uint8_t* data, size_t size);

// Appends the encoding of `size` bytes to `out`; padding only when `size`
// is not a multiple of 3, so a stream encodes in pieces of 3n bytes.
void appendBase64(std::string& out, const uint8_t* data, size_t size);

}  // namespace irreport
