// The stored service password.
#include "tools/installer/service_password.h"

#include "tools/common/crypto.h"
#include "tools/common/tool_registry.h"

namespace zv::installer {

void SetServicePassword(const std::string& password) {
  zv::tools::Crypto crypto;
  crypto.SourceString = password;
  if (crypto.Encrypt() != 1 || crypto.TargetString.empty()) return;
  zv::tools::writeLocalValue(zv::settings::system::Hash, crypto.TargetString);
}

std::string GetServicePassword() {
  std::string stored = zv::tools::readLocalString(zv::settings::system::Hash);
  if (stored.empty()) return {};
  zv::tools::Crypto crypto;
  crypto.SourceString = stored;
  crypto.Decrypt();
  return crypto.TargetString;
}

std::string ServicePasswordFor(Installer& installer, const std::string& given) {
  installer.keepSecret(given);
  std::string stored = GetServicePassword();
  if (!stored.empty()) {
    installer.keepSecret(stored);
    return stored;
  }
  SetServicePassword(given);
  return given;
}

}  // namespace zv::installer
