// What the antivirus plug-in reads at attach, the per-filter settings it
// reads on every call, the sender information of a queued item and the
// per-postoffice switch of the system options.
#pragma once

#include <cstdint>
#include <string>

#include "common/settings/tables/content_filter.h"
#include "filters/antivirus/attachment_extraction.h"

namespace zv::antivirus {

namespace filterKey = zv::settings::content_filter;

inline constexpr const char* kMtaFilterName = "MTAFILTER";
inline constexpr const char* kDefaultReplacementText =
    "<<- Attachment was removed because it appears to contain a virus ->>";

struct PluginSettings {
  ExtractionSettings extraction;  // `Connector Root Directory`, `Antivirus Scan Mode`
  std::string localDomain;        // `Local Domain Name`: the notices' Message-ID domain
  std::string logDirectory;       // `Activity Log Directory` of the Filters key
};

// The settings of this copy of the plug-in, read by ReadAntivirusSettings.
PluginSettings& AttachSettings();
// Process attach and detach: the settings, the report log and its mutex.
void ReadAntivirusSettings();
void ReleaseAntivirusSettings();

// A text of the settings as stored, whole whatever its length; empty when
// absent. A filter's settings (Agents\MTA\Filters\<filter>) take its name.
std::string RegistryText(const zv::settings::Setting& setting, const std::string& filterName = {});

uint32_t GetMessageHandling(const std::string& filterName);
uint32_t GetSendReturnNotification(const std::string& filterName);
bool IsMtaFilter(const std::string& filterName);

// "<connector root>/<connector>/Inbound/<message file name>"; "" when the
// connector or the file name is not a plain name.
std::string QueuedCommandPath(const PluginSettings& settings, const std::string& connector,
                              const std::string& messageFileName);

struct SenderInfo {
  std::string account;
  std::string sender;    // the address inside "[SMTP:address]"
  std::string clientIP;
};
// Read from the item's command file; all empty when it cannot be read.
SenderInfo ReadInboundSenderInfo(const PluginSettings& settings, const std::string& connector,
                                 const std::string& messageFileName);

// 1 when the postoffice (and the mailbox, when given) may be scanned: always
// unless `Check Service Access` is 1; then the option's value as a number,
// an absent option counting as 1, and 0 when the system options front
// cannot be loaded.
int IsPostofficeAntivirusEnabled(const std::string& postoffice, const std::string& mailbox,
                                 const std::string& optionName);

}  // namespace zv::antivirus
