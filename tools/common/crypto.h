// Crypto: a text encrypted and decrypted through the system options
// library (EncryptString and DecryptString of ZVAISO, bound by name from
// ZVAISO.DLL at their first call) with the installation's pass phrase.
//
// The pass phrase (CryptoPassPhrase) is a setting of each installation,
// never a text built into the tools: 10 random letters and digits in
// SOFTWARE\Zelvane\Zelvane\Tools\Installer "Crypto Pass Phrase", made by
// the first Encrypt. Without it nothing stored can be decrypted.
#pragma once

#include <string>

#include "common/settings/tables/installer_tool.h"

namespace zv::tools {

// Where the pass phrase is kept, as its table declares it.
inline constexpr const char* kCryptoSettingsKey = zv::settings::installer_tool::kKey.data();
inline constexpr const char* kCryptoPassPhraseValue = zv::settings::installer_tool::CryptoPassPhrase.name.data();
inline constexpr size_t kCryptoPassPhraseLength = 10;

// The stored pass phrase; with create, one is made and stored when there
// is none. "" when there is none (or it cannot be stored).
std::string cryptoPassPhrase(bool create);

class Crypto {
 public:
  Crypto() = default;
  ~Crypto();
  Crypto(const Crypto&) = delete;
  Crypto& operator=(const Crypto&) = delete;

  std::string SourceString;
  std::string TargetString;

  // Each gives the library's result: 1 done; anything else failed and
  // TargetString is empty. An EncryptString that answers 10 wrote the
  // plain text only base64-encoded: that is a failure, and its text is
  // dropped. A library that cannot be bound gives 0.
  int Encrypt();
  int Decrypt();
};

}  // namespace zv::tools
