// The SETTING functions of zvradms over the host's HKEY_LOCAL_MACHINE:
//   GetRegistryWord   key path, value name, 4 bytes   -> result; parameter 3
//   SetRegistryWord   key path, value name, 4 bytes   -> result
//   GetRegistryString key path, value name, 4096 bytes -> result; parameter 3
//   SetRegistryString key path, value name, the text  -> result
// Texts arrive with their terminator; a key path is refused when one of its
// components is empty, "." or ".." or holds a control character (result 0).
// What radms_setting_policy.h refuses is not run at all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/radms/radms_request.h"

namespace zv::radms {

// False when function is not one of the four, its parameters do not fit it
// or the policy refuses it (then refusal says why). returned: the parameter
// numbers the reply carries back.
bool runRegistryFunction(const std::string& function, std::vector<Parameter>& parameters, int32_t& result,
                         std::vector<int>& returned, std::string& refusal);

}  // namespace zv::radms
