// The service password: the one password of the product's accounts and of
// the identities the set-ups give their applications. It is kept encrypted
// (Crypto, with the installation's pass phrase) as the REG_SZ "Hash" of
// SOFTWARE\Zelvane\Zelvane\System, so that an unattended run can use it
// again. "Hash" never holds the password, nor its base64: an encryption
// that fails stores nothing.
#pragma once

#include <string>

#include "common/settings/tables/system.h"
#include "tools/installer/installer.h"

namespace zv::installer {

// Where the hash is kept, as its table declares it.
inline constexpr const char* kSystemKey = zv::settings::system::kKey.data();
inline constexpr const char* kHashValue = zv::settings::system::Hash.name.data();

// Encrypts and stores the password; failures are not reported and leave
// the former value.
void SetServicePassword(const std::string& password);
// The stored password decrypted; "" when nothing is stored or it cannot be
// decrypted.
std::string GetServicePassword();
// The installation routines' rule: the stored password when there is one;
// otherwise the given one, which is then stored. Both are kept from the log.
std::string ServicePasswordFor(Installer& installer, const std::string& given);

}  // namespace zv::installer
