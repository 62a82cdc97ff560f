// The capture's data in the page for the explorer script: the manifest (a
// JSON <script> element: geometry, pairs, FFC phases, the file formats, where
// each file's bytes are, the phase classification, the callback sizes), the
// saved report as a zlib-compressed base64 blob and, in an embedded page,
// every per-pair file as such blobs too. A linked page holds no pair file:
// its explorer reads them from the capture folder the user opens.
#pragma once
#include <cstdint>
#include <string>

#include "load/capture_model.h"

namespace irreport {

// Where the page's explorer finds the pair files.
enum class PageFiles { Embedded, Linked };

// Up to this many bytes of pair files a page embeds them unless told
// otherwise: compressed, such a page stays small enough to mail (the demo's
// 24 pairs are 28 MB; 240 pairs at 320 x 240 are 333 MB and are linked).
constexpr uint64_t kEmbedLimitBytes = uint64_t{128} << 20;

// The pair files' bytes as listed (what embedding them would hold).
uint64_t pairFilesBytes(const Capture& cap);

// Embedded up to kEmbedLimitBytes of pair files, linked beyond.
PageFiles defaultPageFiles(const Capture& cap);

// Appends the manifest element and the blob elements to `out`.
// `reportText`: the saved report as read, or null; `classesJson`: what
// fieldClassesJson gives for the capture.
void appendPageData(std::string& out, const Capture& cap, const std::string* reportText,
                    const std::string& classesJson, PageFiles files = PageFiles::Embedded);

}  // namespace irreport
