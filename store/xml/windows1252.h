// 8-bit text is Windows-1252 wherever it meets XML: these two conversions run
// at that boundary, so the XML library only ever sees valid UTF-8 and callers
// get their 8-bit text back.
#pragma once

#include <string>
#include <string_view>

namespace zv::store::xml {

// Every byte maps to one character (the five unassigned bytes to the C1
// control of the same number), so nothing is lost.
std::string Windows1252ToUtf8(std::string_view text);
// Characters that Windows-1252 cannot hold, and malformed UTF-8, become "?".
std::string Utf8ToWindows1252(std::string_view text);

}  // namespace zv::store::xml
