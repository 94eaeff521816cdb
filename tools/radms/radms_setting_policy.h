// What a SETTING request may reach in the host's HKEY_LOCAL_MACHINE. Only
// keys of the suite's tree (SOFTWARE\Zelvane\Zelvane and below, also written
// with Wow6432Node) are read or written; zvradms's own key
// (Agents\Remote Admin: credentials digest, bind address, brakes) is neither
// read nor written, so the credentials cannot be guessed offline or changed
// by whoever holds them; and values that decide where code is loaded from
// are never written: `Application Directory` (the folder every loader looks
// in), `Provider DLL` (the backend of a front), `Library` (a directory sink)
// and any other value whose name ends in "DLL" or "Library"; nor the local-only
// `Event Program Directory`, `Service User`, `Sendmail Program` and
// `Sendmail Arguments` (which program a setting may run, and as whom). An
// administrator changes those on the host itself.
#pragma once

#include <string>
#include <string_view>

namespace zv::radms {

// Empty when the request may go ahead; otherwise the reason it is refused.
std::string settingRefusal(std::string_view key, std::string_view valueName, bool write);

}  // namespace zv::radms
