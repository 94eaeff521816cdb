// ZVAISM, the SMTP configuration front: access rules, domain blacklist
// entries and SMTP domains, forwarded to the backend named under
// Connectors\SMTP\Providers\Configuration or to the selected remote host.
// Initialize and UnInitialize take no arguments and are forwarded the same
// way; a backend without them (the tab-delimited one) makes them return 0.
#include <array>

#include "common/registry_access.h"
#include "providers/interfaces/front_exports.h"
#include "providers/interfaces/smtp/smtp_records.h"

namespace {

constexpr zv::front::FrontDescription kSmtpFront = {
    "ZVAISM.DLL",
    ZV_ROOT_KEY "\\Connectors\\SMTP\\Providers\\Configuration",
    "Zelvane SMTP Provider",
    false,
};

zv::front::Front smtpFront{kSmtpFront};

int forwardWithoutArguments(const char* exportName) {
  return zv::front::forwardCall(smtpFront, exportName, std::array<zv::front::RemoteArgument, 0>{});
}

}  // namespace

ZV_FRONT_LIFETIME(smtpFront)

ZV_FRONT_RECORD_FAMILY(smtpFront, SMTPAccess, SMTPAccessRecord)
ZV_FRONT_RECORD_FAMILY(smtpFront, SMTPBlacklist, SMTPBlacklistRecord)
ZV_FRONT_RECORD_FAMILY(smtpFront, SMTPDomain, SMTPDomainRecord)

ZV_EXTERN_C int Initialize() { return forwardWithoutArguments("Initialize"); }
ZV_EXTERN_C int UnInitialize() { return forwardWithoutArguments("UnInitialize"); }

ZV_FRONT_GET_LAST_ERROR_EXPORT(SMTPGetLastError)
ZV_FRONT_SET_LOGGING_FUNCTION_EXPORT(smtpFront)
ZV_FRONT_SET_CURRENT_HOST_EXPORT()
ZV_FRONT_PROVIDER_FAILURES_EXPORT(smtpFront)
