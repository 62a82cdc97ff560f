// The phase classification as JSON: the page's "classes" and the
// x.fields.json file beside the page.
#pragma once
#include <string>

#include "analysis/field_classes.h"

namespace irreport {

std::string fieldClassesJson(const FieldClasses& classes);

}  // namespace irreport
