// The request protocol's JSON is the platform's (platform/json_text.h); the
// object layer and its users keep calling it by these names.
#pragma once

#include "platform/json_text.h"

namespace zv::automation {

using zv::Json;
using zv::parseJson;
using zv::writeJson;

}  // namespace zv::automation
