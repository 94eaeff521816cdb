// modRegistry: every registry value the console reads or writes, below
// HKEY_LOCAL_MACHINE, on this machine or on the administered host. A host
// that is empty or "LOCALHOST" in any case is this machine (its registry is
// read and written directly); any other host is reached through the outside
// settings object ZVAOSO.Setting, which carries the request to that host.
// DWORDs cross as 32-bit signed numbers, written as decimal text.
//
//   getDWORDValue   the DWORD; the default when the value is missing or not a
//                   DWORD, also on a remote host (a host without the value
//                   must not make a page write 0 back)
//   getStringValue  the text; a DWORD as decimal text; "" when missing
//   setDWORDValue   a text that is no number is the caller's error
//                   (type mismatch) and writes nothing
//   setStringValue  "" is stored as an empty string (its one NUL)
// The readers never raise: a settings object that cannot be created shows
// "Remote administration error:" and its description; the remote writers
// let that error through and show "Error setting remote values" when the
// host refuses the write.
#pragma once

#include <cstdint>
#include <string>

#include "admin/console/console_messages.h"
#include "platform/registry.h"

namespace zv::console {

class ModRegistry {
 public:
  explicit ModRegistry(ShowMessage show) : show_(std::move(show)) {}

  int32_t getDWORDValue(const std::string& key, const std::string& name, int32_t defaultValue,
                        const std::string& host) const;
  std::string getStringValue(const std::string& key, const std::string& name, const std::string& host) const;
  void setDWORDValue(const std::string& key, const std::string& name, const std::string& decimalText,
                     const std::string& host) const;
  void setStringValue(const std::string& key, const std::string& name, const std::string& text,
                      const std::string& host) const;

  // This machine: creates the key when missing and writes the value (REG_SZ
  // text, or a REG_DWORD from decimal text). True when written.
  static bool setLocalValue(const std::string& key, const std::string& name, const std::string& data,
                            zv::reg::ValueType type);

  const ShowMessage& show() const { return show_; }

 private:
  void remoteWrite(const char* method, const std::string& key, const std::string& name, const std::string& text,
                   const std::string& host) const;

  ShowMessage show_;
};

}  // namespace zv::console
