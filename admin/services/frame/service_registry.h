// The extensions' registry access: every setting a service extension reads
// or writes, below HKEY_LOCAL_MACHINE of the administered server. A host
// that is empty or "LOCALHOST" in any case (no trimming) is this machine,
// whose registry is read and written directly; any other host, this
// machine's own name and "127.0.0.1" included, is reached through the
// outside settings object ZVAOSO.Setting, one object per call.
//
//   GetDWORDValue   the REG_DWORD as a signed 32-bit number (4294967295 reads
//                   -1); the default for a missing key or value, another
//                   type (a REG_SZ "25" too), and a remote read that failed
//                   or gave no number
//   GetStringValue  the text (a REG_DWORD as its signed decimal text, no
//                   environment strings expanded); "" when missing. A
//                   remote read gives Value always, or only after success,
//                   as the variant says (then the default text)
//   SetLocalValue   this machine: creates the key and its parents, writes
//                   a REG_SZ (an empty text as an empty string) or a
//                   REG_DWORD from decimal text; true when written
//   SetDWORDValue   a text that is no 32-bit number is the caller's error
//   SetStringValue  (zv::automation::AutomationError, type mismatch) and
//                   writes nothing; a failed local write is not reported, a
//                   refused remote one shows "Error setting remote values"
// Reads never raise. A settings object that cannot be created shows
// "Remote administration error:" and its description (a critical box, or a
// plain one for the readers of the variants that have it); the reader then
// gives its default, the writer writes nothing. Keys are opened for
// reading only by the readers.
#pragma once

#include <cstdint>
#include <string>

#include "admin/console/console_messages.h"
#include "platform/registry.h"

namespace zv::console::ext {

struct RegistryVariant {
  // A remote text read gives Value only when GetRegistryString succeeded.
  bool textOnlySuccess = false;
  // The readers show the creation failure in a plain box.
  bool plainReadBox = true;
  // Host and SetHost before the other properties.
  bool bindFirst = false;
  // A member the settings object refuses while writing is the writer's
  // caller's error (the AutomationError), not "Error setting remote values".
  bool refusalsToCaller = false;
};

// ZVAdminPOPS.
inline constexpr RegistryVariant kPopRegistry{true, false, false};
// ZVAdminIMAP, ZVAdminSF, ZVAdminHTTPMail, ZVAdminMTA, ZVAdminPOPC.
inline constexpr RegistryVariant kServiceRegistry{false, true, false};
// ZVAdminAV.
inline constexpr RegistryVariant kFilterRegistry{true, true, true};
// ZVAdminSMTP.
inline constexpr RegistryVariant kSmtpRegistry{false, true, true, true};

class ServiceRegistry {
 public:
  // show: the message boxes (MessagesOn(ui)); defaultTitle: the title of the
  // plain boxes (the extension's library name).
  ServiceRegistry(RegistryVariant variant, ShowMessage show, std::string defaultTitle)
      : variant_(variant), show_(std::move(show)), defaultTitle_(std::move(defaultTitle)) {}

  int32_t GetDWORDValue(const std::string& key, const std::string& name, int32_t defaultValue,
                        const std::string& host) const;
  std::string GetStringValue(const std::string& key, const std::string& name, const std::string& host,
                             const std::string& defaultText = "") const;
  static bool SetLocalValue(const std::string& key, const std::string& name, const std::string& data,
                            zv::reg::ValueType type);
  void SetDWORDValue(const std::string& key, const std::string& name, const std::string& decimalText,
                     const std::string& host) const;
  void SetStringValue(const std::string& key, const std::string& name, const std::string& text,
                      const std::string& host) const;

  const RegistryVariant& variant() const { return variant_; }

 private:
  void box(const std::string& text, bool plain) const;
  void remoteWrite(const char* method, const std::string& key, const std::string& name, const std::string& text,
                   const std::string& host) const;

  RegistryVariant variant_;
  ShowMessage show_;
  std::string defaultTitle_;
};

}  // namespace zv::console::ext
