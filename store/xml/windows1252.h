// 8-bit text is Windows-1252 wherever it meets XML: these two conversions run
// at that boundary, so the XML library only ever sees valid UTF-8 and callers
// get their 8-bit text back.
#pragma once

#include "common/charset.h"

namespace zv::store::xml {

using zv::Utf8ToWindows1252;
using zv::Windows1252ToUtf8;

}  // namespace zv::store::xml
