// The machine key container `ZV_Key` that the string encryption needs before
// it runs. Here it is a file, <ZELVANE_HOME>/keys/ZV_Key (folder 0700, file
// 0600), holding a random 128-bit key as 32 hexadecimal digits. The key takes
// no part in the encryption, which depends on the pass phrase alone; the
// container only has to exist, as on the platform the system came from.
#pragma once

#include <string>

namespace zv::sysopt {

std::string keyContainerPath();
// True when the container exists with its key ("a context can be acquired").
bool keyContainerUsable();
// Creates the container, or replaces one without a usable key. True when it
// is usable afterwards. Concurrent callers end up with one container.
bool setupKeyContainer();

}  // namespace zv::sysopt
