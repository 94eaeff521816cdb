// The system options front object.
#include "providers/interfaces/system_options/system_front.h"

#include "common/registry_access.h"
namespace zv::sysopt {

constinit const zv::front::FrontDescription kSystemFrontDescription = {
    kOwnFileName,
    ZV_ROOT_KEY "\\Providers\\System",
    "Zelvane System Option Provider",
    false,
};

namespace {
// Constant-initialised: the library constructor that loads the backend may
// run before any dynamic initialiser of this library.
constinit zv::front::Front systemFrontObject{kSystemFrontDescription};
}  // namespace

zv::front::Front& systemFront() { return systemFrontObject; }

}  // namespace zv::sysopt
