// ZVAISO, the front of the system options: its description and the process's
// one front object (the backend named under Providers\System).
#pragma once

#include "providers/interfaces/front_frame.h"

namespace zv::sysopt {

inline constexpr char kOwnFileName[] = "ZVAISO.DLL";

extern const zv::front::FrontDescription kSystemFrontDescription;
zv::front::Front& systemFront();

}  // namespace zv::sysopt
