// Settings, sender information and the postoffice switch of the plug-in.
#include "filters/antivirus/plugin_settings.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "common/option_provider.h"
#include "common/settings/tables/content_filters.h"
#include "common/settings/tables/smtp.h"
#include "common/settings/tables/system.h"
#include "filters/antivirus/plugin_report_log.h"
#include "filters/antivirus/report_sink.h"
#include "filters/antivirus/scanner_run.h"
#include "platform/names.h"
#include "platform/paths.h"
#include "store/api/message_lines.h"

namespace zv::antivirus {

namespace {

// Holds the settings read at attach in one static object and looks up the rest when asked:
// per-filter values, the sender details of a queued item and the scan switch of a postoffice.
// ReadAntivirusSettings fills the object, starts the report log in the folder just read and then
// directs report texts to it; ReleaseAntivirusSettings takes the last two back in reverse order.
constexpr size_t kLineLimit = 24999;
constexpr size_t kValueWidth = 255;

std::string cut(std::string_view text, size_t width) { return std::string(text.substr(0, width)); }

}  // namespace

// Nothing here locks the object, so it has to be filled before other threads read it.
PluginSettings& AttachSettings() {
  static PluginSettings settings;
  return settings;
}

// A missing value and a stored empty one look the same to the caller.
std::string RegistryText(const zv::settings::Setting& setting, const std::string& filterName) {
  return zv::settings::rawText(setting, filterName).value_or("");
}

void ReadAntivirusSettings() {
  PluginSettings& settings = AttachSettings();
  settings.extraction = ReadExtractionSettings();
  settings.localDomain = RegistryText(zv::settings::smtp::LocalDomainName);
  settings.logDirectory = RegistryText(zv::settings::content_filters::ActivityLogDirectory);
  // The log has to exist before the writer is set, since WriteDebugLog drops texts while there is
  // none.
  StartReportLog(settings.logDirectory);
  SetReportWriter([](const std::string& text) { WriteDebugLog(text); });
}

void ReleaseAntivirusSettings() {
  // Removed before the log stops, so later texts go to standard output and are not lost. The sink
  // holds its lock while a writer runs, so no report text is still on its way to the log when this
  // returns.
  SetReportWriter(nullptr);
  StopReportLog();
}

uint32_t GetMessageHandling(const std::string& filterName) {
  return zv::settings::readNumber(filterKey::MessageHandling, filterName);
}

uint32_t GetSendReturnNotification(const std::string& filterName) {
  return zv::settings::readNumber(filterKey::SendReturnNotification, filterName);
}

// Case does not matter: "mtafilter" is the MTA filter too.
bool IsMtaFilter(const std::string& filterName) { return strcasecmp(filterName.c_str(), kMtaFilterName) == 0; }

std::string QueuedCommandPath(const PluginSettings& settings, const std::string& connector,
                              const std::string& messageFileName) {
  // Both names become parts of a path, so they are checked before anything is joined.
  if (!zv::names::isValidComponent(connector) || !zv::names::isValidComponent(messageFileName)) return "";
  std::string path = zv::path::join(zv::path::toNative(settings.extraction.connectorRoot), connector);
  path = zv::path::join(zv::path::join(path, "Inbound"), messageFileName);
  return zv::path::resolve(path);
}

SenderInfo ReadInboundSenderInfo(const PluginSettings& settings, const std::string& connector,
                                 const std::string& messageFileName) {
  SenderInfo info;
  const std::string path = QueuedCommandPath(settings, connector, messageFileName);
  zv::store::MessageLineReader reader;
  if (path.empty() || !reader.Open(path)) return info;
  std::string_view line;
  while (reader.Next(line, kLineLimit)) {
    std::string_view text = zv::store::WithoutLineEnd(line);
    // Leaves value alone and returns false when the key is missing. The result is a view into the
    // current line, so cut copies it before the next one is read.
    auto valueOf = [&](std::string_view key, std::string_view& value) {
      size_t at = text.find(key);
      if (at == std::string_view::npos) return false;
      value = text.substr(at + key.size());
      return true;
    };
    std::string_view value;
    if (valueOf("Account=", value)) info.account = cut(value, kValueWidth);
    if (valueOf("Sender=", value)) {
      // Cleared first, so a later Sender line without a usable address does not leave the earlier
      // one standing. From "[SMTP:a@b]" the part after the colon is "a@b]", and cutting at the
      // bracket gives "a@b".
      info.sender.clear();
      size_t colon = value.find(':');
      if (colon != std::string_view::npos) {
        std::string_view rest = value.substr(colon + 1);
        size_t close = rest.find(']');
        if (close != std::string_view::npos) info.sender = cut(rest.substr(0, close), kValueWidth);
      }
    }
    if (valueOf("ClientIP=", value)) info.clientIP = cut(value, kValueWidth);
  }
  return info;
}

int IsPostofficeAntivirusEnabled(const std::string& postoffice, const std::string& mailbox,
                                 const std::string& optionName) {
  if (zv::settings::readNumber(zv::settings::system::CheckServiceAccess) != 1) return 1;
  if (!zv::options::Load()) {
    printf("Unable to Load Provider DLL - Assumed denial\n");
    fflush(stdout);
    return 0;
  }
  if (!zv::options::CanGetOptions()) return 0;
  auto answer = [&](zv::options::Scope scope, const std::string& query) {
    std::optional<std::string> value = zv::options::GetOption(scope, query, optionName);
    // An absent option allows scanning, but one that is present and not a number counts as 0
    // through atoi.
    return value ? std::atoi(value->c_str()) : 1;
  };
  int result = answer(zv::options::Scope::Postoffice, postoffice);
  // A postoffice answer of 0 is final. Otherwise the mailbox's answer replaces it: postoffice 1
  // and mailbox 0 give 0.
  if (!mailbox.empty() && result != 0) result = answer(zv::options::Scope::Mailbox, postoffice + "/" + mailbox);
  zv::options::Unload();
  return result;
}

}  // namespace zv::antivirus
