// JSON text for the page and the files beside it: strings, numbers, and the
// escaping that keeps JSON safe inside an HTML <script> element.
#pragma once
#include <string>
#include <string_view>

namespace irreport {

// A JSON string literal (quotes included); control characters escaped.
std::string jsonString(std::string_view text);

// The shortest text that reads back as the same double; "null" never
// (callers decide what a non-finite value means).
std::string jsonNumber(double v);

// Makes JSON text safe as the content of a <script> element: "</" becomes
// "<\/" and "<!--" becomes "\u003c!--" (both can only occur inside strings,
// where they mean the same).
std::string jsonForScript(std::string json);

}  // namespace irreport
