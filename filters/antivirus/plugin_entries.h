// The two entries of the antivirus plug-in, as C++ calls: FilterExecute for
// a filter of the transfer agent (clean, delete or quarantine, with notices)
// and ProviderExecute for the HASVIRUS criterion (clean only). The result
// text is bounded by the span.
#pragma once

#include <span>
#include <string>

#include "filters/antivirus/plugin_settings.h"

namespace zv::antivirus {

// 1 when the message passed unchanged, 0 when it was cleaned, deleted or
// quarantined.
int FilterExecuteCall(const PluginSettings& settings, const std::string& filterName,
                      const std::string& messageFileName, const std::string& connector, std::span<char> result);
// 1 when a virus was found (the message cleaned, or in scan mode 2 found
// infected whole), else 0 with the result text untouched.
int ProviderExecuteCall(const PluginSettings& settings, const std::string& filterName,
                        const std::string& messageFileName, const std::string& connector, std::span<char> result);

}  // namespace zv::antivirus
