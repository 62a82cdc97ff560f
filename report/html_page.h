// The whole self-contained HTML page for one capture.
#pragma once
#include <string>

#include "capture_model.h"
#include "relation_finder.h"

namespace irreport {

// `reportText`: the saved report as read (embedded for download), or null.
// `fieldsJson`, when given, receives the phase classification as JSON (the
// same object the page carries). `relations`: the relation finder's findings
// for the first section; null runs the finder here.
std::string buildPage(const Capture& cap, const std::string* reportText = nullptr, std::string* fieldsJson = nullptr,
                      const std::vector<Relation>* relations = nullptr);

}  // namespace irreport
