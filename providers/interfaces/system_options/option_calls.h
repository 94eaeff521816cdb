// The option exports of the system options front, in two call forms: flat
// arguments (GetOption, SetOption) and the record (GetSystemOption,
// SetSystemOption). Locally each calls the backend's GetOption or SetOption;
// remotely every form runs on the host under the record form's name, since
// the host's administration service only knows those.
//
// A local GetOption without a backend, or whose backend lacks GetOption,
// writes an event; the other three just return 0.
#pragma once

#include <cstddef>
#include <span>

#include "providers/interfaces/front_frame.h"
#include "providers/interfaces/system_options/system_option_record.h"

namespace zv::sysopt {

// query, valueName and value are the caller's buffers; at most
// kOptionCallBuffer bytes of each are used (what the exports' callers give),
// texts written back are cut to fit.
inline constexpr size_t kOptionCallBuffer = 1024;
int GetOption(const zv::front::Front& front, int scope, std::span<char> query, std::span<char> valueName,
              std::span<char> value);
int SetOption(const zv::front::Front& front, int scope, std::span<char> query, std::span<char> valueName,
              std::span<char> value);
int GetSystemOption(const zv::front::Front& front, SystemOptionRecord* record);
int SetSystemOption(const zv::front::Front& front, SystemOptionRecord* record);

}  // namespace zv::sysopt
