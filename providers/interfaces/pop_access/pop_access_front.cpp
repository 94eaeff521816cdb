// ZVAIPS, the POP access front: the rules that let POP3 clients in or keep
// them out by their address, forwarded to the backend named under
// Services\POP\Providers\Configuration or to the selected remote host.
#include "common/registry_access.h"
#include "providers/interfaces/front_exports.h"
#include "providers/interfaces/pop_access/pop_access_records.h"

namespace {

constexpr zv::front::FrontDescription kPopAccessFront = {
    "ZVAIPS.DLL",
    ZV_ROOT_KEY "\\Services\\POP\\Providers\\Configuration",
    "Zelvane POP Provider",
    false,
};

zv::front::Front popAccessFront{kPopAccessFront};

}  // namespace

ZV_FRONT_LIFETIME(popAccessFront)

ZV_FRONT_RECORD_FAMILY(popAccessFront, POPAccess, POPAccessRecord)
ZV_FRONT_GET_LAST_ERROR_EXPORT(POPAccessGetLastError)

ZV_FRONT_SET_LOGGING_FUNCTION_EXPORT(popAccessFront)
ZV_FRONT_SET_CURRENT_HOST_EXPORT()
