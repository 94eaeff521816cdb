// The option exports of the system options front, in two call forms: flat
// arguments (GetOption, SetOption) and the record (GetSystemOption,
// SetSystemOption). Locally each calls the backend's GetOption or SetOption;
// remotely every form runs on the host under the record form's name, since
// the host's administration service only knows those.
//
// A local GetOption without a backend, or whose backend lacks GetOption,
// writes an event; the other three just return 0.
#pragma once

#include "providers/interfaces/front_frame.h"
#include "providers/interfaces/system_options/system_option_record.h"

namespace zv::sysopt {

// query, valueName and value are the caller's buffers of 1024 bytes.
int GetOption(const zv::front::Front& front, int scope, char* query, char* valueName, char* value);
int SetOption(const zv::front::Front& front, int scope, char* query, char* valueName, char* value);
int GetSystemOption(const zv::front::Front& front, SystemOptionRecord* record);
int SetSystemOption(const zv::front::Front& front, SystemOptionRecord* record);

}  // namespace zv::sysopt
