// FilterExecute and ProviderExecute.
#include "filters/antivirus/plugin_entries.h"

#include <cstdio>

#include "filters/antivirus/attachment_extraction.h"
#include "filters/antivirus/plugin_cleaning.h"
#include "filters/antivirus/plugin_disposal.h"
#include "filters/antivirus/plugin_notices.h"
#include "filters/antivirus/plugin_report_log.h"
#include "filters/antivirus/scanner_run.h"
#include "filters/antivirus/scratch_folder.h"
#include "platform/names.h"
#include "platform/paths.h"

namespace zv::antivirus {

namespace {

// Cuts the text to the span less one byte for the terminator and writes from the start, so a later
// text replaces an earlier one.
void copyInto(std::span<char> result, const std::string& text) {
  if (result.empty()) return;
  size_t n = std::min(text.size(), result.size() - 1);
  text.copy(result.data(), n);
  result[n] = '\0';
}

// The queue item must be named by plain names, so nothing the plug-in
// deletes, moves or writes lies outside the queue and scratch folders.
bool plainNames(const std::string& messageFileName, const std::string& connector) {
  // Both entry functions ask this first, before a path is built from either name.
  if (zv::names::isValidComponent(messageFileName) && zv::names::isValidComponent(connector)) return true;
  WriteDebugLog("Refused a queue item whose message file name or connector is not a plain name\n");
  return false;
}

// "Cleaned", "Deleted" or "Quarantined" with the item's fields.
void writeActionLine(const char* action, const std::string& messageFileName, const std::string& connector,
                     const std::string& filterName, const ScanOutcome& outcome, const SenderInfo& sender) {
  // The line has eight fields parted by tabs, and a ninth with the virus name only when a scanner
  // gave one, so a reader of the log must accept both lengths.
  std::string line = std::string(action) + "\t" + messageFileName + "\t" + connector + "\t" + filterName + "\t" +
                     std::to_string(outcome.exitCode) + "\t" + sender.account + "\t" + sender.sender + "\t" +
                     sender.clientIP;
  if (!outcome.virusName.empty()) line += "\t" + outcome.virusName;
  WriteDebugLog(line + "\n");
}

std::string alertText(const char* alert, const std::string& messageFileName, const std::string& connector,
                      const std::string& filterName, const ScanOutcome& outcome, const SenderInfo& sender) {
  std::string text = std::string("Alert=[") + alert + "] Message=[" + messageFileName + "] Connector=[" + connector +
                     "] Filter=[" + filterName + "] Returned=[" + std::to_string(outcome.exitCode) +
                     "] Account=[" + sender.account + "] Sender=[" + sender.sender + "] IPAddress=[" +
                     sender.clientIP + "]";
  // Added only when a name is known; the "Returned" field then is not the only trace of the
  // scanner's answer.
  if (!outcome.virusName.empty()) text += " Virus=[" + outcome.virusName + "]";
  return text + "\n";
}

// The two action codes are separate because they can differ: for a quarantined message the
// administrator's notice says quarantined and the sender's says deleted. The administrator's
// notice is requested on each call, the sender's only when the filter's setting is 1.
void sendNotices(const PluginSettings& settings, const std::string& filterName, const std::string& connector,
                 const std::string& messageFileName, int adminAction, int senderAction) {
  SendAdminNotification(settings, filterName, connector, messageFileName, adminAction);
  if (GetSendReturnNotification(filterName) == 1)
    SendSenderNotification(settings, filterName, connector, messageFileName, senderAction);
}

}  // namespace

// Returns 1 to let the message pass and 0 once an infection was found and acted on; result is
// filled only in the second case. After the two early returns every path ends in
// CleanupScratchArea.
int FilterExecuteCall(const PluginSettings& settings, const std::string& filterName,
                      const std::string& messageFileName, const std::string& connector, std::span<char> result) {
  if (!plainNames(messageFileName, connector)) return 1;
  int passed = 1;
  const std::string scratchDirectory = RegistryText(filterKey::AntivirusScratchDirectory, filterName);
  if (!scratchDirectory.empty()) zv::path::createDirectories(zv::path::toNative(scratchDirectory));
  SenderInfo sender = ReadInboundSenderInfo(settings, connector, messageFileName);
  // Only an explicit 0 for the sender's account skips the scan; an item without an account is
  // scanned. No part file has been written yet, so leaving without the clean-up is fine.
  if (!sender.account.empty() && IsPostofficeAntivirusEnabled(sender.account, "", "Antivirus") == 0) return 1;

  ScanOutcome outcome;
  // 0 cleans, 1 deletes and 2 quarantines. Another value scans nothing, and the message passes.
  switch (GetMessageHandling(filterName)) {
    case 0:
      // The order is fixed: CleanMessage scans the part files that ExtractAttachments writes. With
      // no part extracted, the cleaning is not tried.
      if (ExtractAttachments(settings.extraction, filterName, connector, messageFileName) > 0 &&
          CleanMessage(settings, filterName, connector, messageFileName, outcome) > 0) {
        sendNotices(settings, filterName, connector, messageFileName, kNoticeCleaned, kNoticeCleaned);
        passed = 0;
        sender = ReadInboundSenderInfo(settings, connector, messageFileName);
        writeActionLine("Cleaned", messageFileName, connector, filterName, outcome, sender);
        copyInto(result, alertText("Cleaned", messageFileName, connector, filterName, outcome, sender));
        // Must come before CleanupScratchArea, which would delete the cleaned copy along with the
        // rest of the scratch folder.
        UpdateMessageFile(settings, filterName, connector, messageFileName);
      }
      break;
    case 1:
    case 2: {
      const bool quarantine = GetMessageHandling(filterName) == 2;
      // The scan's walk writes every part file itself; a message with no
      // part has none infected, so no walk before it is needed.
      if (ScanAttachments(settings.extraction, filterName, connector, messageFileName, outcome.exitCode,
                          outcome.virusName) > 0) {
        sendNotices(settings, filterName, connector, messageFileName,
                    quarantine ? kNoticeQuarantined : kNoticeDeleted, kNoticeDeleted);
        passed = 0;
        // Read while the item is still in the queue, before the branches below move or delete its
        // files.
        sender = ReadInboundSenderInfo(settings, connector, messageFileName);
        if (quarantine) {
          writeActionLine("Quarantined", messageFileName, connector, filterName, outcome, sender);
          copyInto(result, alertText("Message Quarantined", messageFileName, connector, filterName, outcome, sender));
          QuarantineInfectedFile(settings, filterName, connector, messageFileName);
        } else {
          writeActionLine("Deleted", messageFileName, connector, filterName, outcome, sender);
          // The alert is written before the deletion on purpose of order: if DeleteInfectedFile
          // fails, it puts its failure text over this one, and the other way round the failure
          // would be lost.
          copyInto(result, alertText("Message Deleted", messageFileName, connector, filterName, outcome, sender));
          DeleteInfectedFile(settings, filterName, connector, messageFileName, result);
        }
      }
      break;
    }
    default:
      break;
  }
  // Runs when nothing was found as well, because the walk may have left part files behind.
  CleanupScratchArea(filterName, messageFileName);
  return passed;
}

// The answer has the opposite sense to FilterExecuteCall: 1 means an infection was found, 0 that
// nothing was. This path does not look at the message handling setting; it cleans, and it sends no
// notices.
int ProviderExecuteCall(const PluginSettings& settings, const std::string& filterName,
                        const std::string& messageFileName, const std::string& connector, std::span<char> result) {
  if (!plainNames(messageFileName, connector)) return 0;
  int found = 0;
  const SenderInfo sender = ReadInboundSenderInfo(settings, connector, messageFileName);
  if (!sender.account.empty() && IsPostofficeAntivirusEnabled(sender.account, "", "Antivirus") == 0) return 0;
  ScanOutcome outcome;
  // The extraction has to succeed first, as in the cleaning case of FilterExecuteCall.
  // CleanMessage also fills outcome, from which the log line and the result text below are built.
  if (ExtractAttachments(settings.extraction, filterName, connector, messageFileName) > 0 &&
      CleanMessage(settings, filterName, connector, messageFileName, outcome) >= 1) {
    UpdateMessageFile(settings, filterName, connector, messageFileName);
    found = 1;
    writeActionLine("Cleaned", messageFileName, connector, filterName, outcome, sender);
    // The agent is the filter whose scanner found the virus, which for the MTA filter is one of
    // the listed filters; the calling filter's name stands in if it is empty. The virus element
    // appears only when a name was reported.
    std::string text = "<AVACTION>Cleaned</AVACTION><AVAGENT>" +
                       (outcome.agentName.empty() ? filterName : outcome.agentName) + "</AVAGENT><AVRESULT>" +
                       std::to_string(outcome.exitCode) + "</AVRESULT>";
    if (!outcome.virusName.empty()) text += "<AVSTR>" + outcome.virusName + "</AVSTR>";
    copyInto(result, text);
  }
  CleanupScratchArea(filterName, messageFileName);
  return found;
}

}  // namespace zv::antivirus
