// The notices about an infected message: one to the filter's notification
// address, and a warning to the message's sender when the filter asks for
// it. Each is a new item of the same inbound queue, its message file
// complete before its command file, each written whole.
#pragma once

#include <cstdint>
#include <string>

#include "filters/antivirus/plugin_settings.h"

namespace zv::antivirus {

// The codes FilterExecute passes: cleaned, deleted, quarantined.
inline constexpr int kNoticeCleaned = 0;
inline constexpr int kNoticeDeleted = 1;
inline constexpr int kNoticeQuarantined = 3;

// The infected item's command-file fields that the notices read; empty
// and 0 when it cannot be read.
struct QueuedCommand {
  std::string recipients;
  std::string clientIP;
  std::string sender;
  std::string server;
  std::string status;
  int32_t timeAcquired = 0;
};
QueuedCommand ReadQueuedCommandFile(const PluginSettings& settings, const std::string& connector,
                                    const std::string& messageFileName);

// 0 when the filter has no `Notification Address` (no notice), else 1.
int SendAdminNotification(const PluginSettings& settings, const std::string& filterName,
                          const std::string& connector, const std::string& messageFileName, int action);
// 1.
int SendSenderNotification(const PluginSettings& settings, const std::string& filterName,
                           const std::string& connector, const std::string& messageFileName, int action);

}  // namespace zv::antivirus
