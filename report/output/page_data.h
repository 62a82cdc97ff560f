// The capture's data in the page for the explorer script: the manifest (a
// JSON <script> element: geometry, pairs, FFC phases, the file formats, where
// each file's bytes are, the phase classification, the callback sizes) and
// every per-pair file and the saved report as zlib-compressed base64 blobs.
#pragma once
#include <string>

#include "load/capture_model.h"

namespace irreport {

// Appends the manifest element and the blob elements to `out`.
// `reportText`: the saved report as read, or null; `classesJson`: what
// fieldClassesJson gives for the capture.
void appendPageData(std::string& out, const Capture& cap, const std::string* reportText,
                    const std::string& classesJson);

}  // namespace irreport
