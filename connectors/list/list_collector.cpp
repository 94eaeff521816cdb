// The list connector's collector loop and delivery thread.
#include "connectors/list/list_collector.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "common/clock.h"
#include "common/event_report.h"
#include "common/item_names.h"
#include "common/service_names.h"
#include "common/settings/tables/list_connector_counters.h"
#include "common/tokens.h"
#include "connectors/list/list_notices.h"
#include "connectors/list/list_rules.h"
#include "connectors/list/ls_logs.h"
#include "connectors/list/ls_provider.h"
#include "connectors/list/ls_settings.h"
#include "connectors/queue/bad_mail.h"
#include "connectors/queue/collector_control.h"
#include "connectors/queue/command_files.h"
#include "connectors/queue/kept_items.h"
#include "connectors/queue/queue_sweeper.h"
#include "platform/names.h"
#include "platform/paths.h"

namespace zv::lsc {
namespace {

using zv::queue::FieldText;
using zv::queue::SetFieldText;

// The fixed pause after each delivery thread is started.
constexpr int kThreadStartPauseMs = 500;

// One control object serves the collector loop, the single sweep and the stop and wait functions
// below, so they all act on the same state.
CollectorControl g_control;

std::string id(const MessageContext& record) { return std::string(FieldText(record.MessageID)); }

// Returns 0 when the move fails, and the item is then still in the queue. Callers turn that into
// keepForLater, so a failed move leads to another try.
int moveToBadMail(const MessageContext& record) {
  if (zv::queue::MoveQueueItemToBadMail(record, QueueFolder("Outgoing"), Settings().BadMailDirectory)) return 1;
  WriteDebugLogFormat(kDebugLog,
                      "Message (%s) could not be moved to the system BadMail directory (error %ld); it stays in the "
                      "queue.\n",
                      id(record).c_str(), static_cast<long>(zv::path::lastError()));
  return 0;
}

// What each kind writes in the activity log.
const char* outcomeWord(int kind) {
  // A kind without a word gives null, and ProcessListRecipient stops on that. A new kind therefore
  // needs an entry here as well as a case in that function's switch.
  switch (kind) {
    case kSubscribe: return "SUBSCRIBE";
    case kUnsubscribe: return "UNSUBSCRIBE";
    case kPublish: return "PUBLISH";
    case kForward: return "FORWARD";
    case kBadMail: return "BADMAIL";
    case kPostingDenied: return "DENY-ACCESS";
    case kPasswordDenied: return "DENY-NOPWD";
    case kHelp: return "HELP";
    case kListDisabled: return "DISABLED";
    case kConfirmationRequest: return "SUBSCRIBE-CONFIRMATION";
    default: return nullptr;
  }
}

// The shared reader leaves AuthenticationStatus alone; posting mode 5 needs
// what the item's submitter did, so it is taken from the file's own line.
int32_t authenticationStatusOf(const std::string& commandFile) {
  // The key must stand at the very start of a line, and the first such line wins. The number ends
  // at the first character that is no digit, so "AuthenticationStatus=1\r\n" gives 1. An
  // unreadable file or a missing line gives 0.
  std::string text;
  if (!zv::path::readFile(commandFile, text)) return 0;
  const std::string key = "AuthenticationStatus=";
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    if (text.compare(at, key.size(), key) == 0) return std::atoi(text.c_str() + at + key.size());
    // A last line without a newline has been compared by the time the loop ends here.
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return 0;
}

// The postoffice and list of the item's previous list recipient, for the
// activity line of an address that names none.
thread_local std::string t_postoffice, t_list;

// While no list backend is loaded the items wait; one error event says why.
bool providerReady() {
  static std::once_flag told;
  // Asked afresh on each call, so items move again as soon as a backend is loaded. Only the error
  // report is limited to once in the life of the process.
  if (ListProviderLoaded()) return true;
  std::call_once(told, [] {
    const char* text = "No list server configuration provider is loaded; list items stay in the queue.\n";
    ReportEventLog(EVENTLOG_ERROR_TYPE_CODE, zv::services::kListConnector, nullptr, ZV_EVENT_GENERAL, text);
    WriteDebugLog(text);
  });
  return false;
}

// Why the recipient this thread works on stays queued (the first reason stands).
thread_local std::string t_keptReason;

// Returns -1 so that a caller can record the reason and leave in one statement. ListDeliveryThread
// takes a negative result as the sign to keep the item and then fetches the reason with
// takeKeptReason.
int keepForLater(const std::string& why) {
  if (t_keptReason.empty()) t_keptReason = why;
  return -1;
}

// Builds the rules for the shared sweeper. Both the endless loop and the single sweep get them
// from here, so the two treat queue items alike.
zv::queue::SweepPolicy sweepPolicy() {
  zv::queue::SweepPolicy policy;
  policy.serviceName = "LS";
  policy.clusterRole = "LS";
  policy.root = Settings().ConnectorRoot;
  policy.queues = {{"LS", QueueFolder("Outgoing")}};
  // NextSendTime plays no part: any Unsent item is claimed.
  policy.claim = {"Unsent", "Delivering", false};
  // The setting is in seconds and the policy in milliseconds: 30 becomes 30000.
  policy.pollIntervalMs = Settings().OutgoingPollInterval * 1000;
  // No bound on the threads; a fixed pause after each start, which ends
  // once the new thread has taken its record.
  policy.startPauseMs = [] { return static_cast<uint32_t>(kThreadStartPauseMs); };
  policy.pauseEndsAtHandOver = true;
  policy.ready = providerReady;
  // Completes a claimed record before delivery. The authentication status is set after the command
  // file has been read, because that reader does not supply it.
  policy.prepare = [](MessageContext& record, const std::string& commandFile) {
    zv::queue::ReadCommandFile(Settings().ConnectorRoot, record);
    record.AuthenticationStatus = authenticationStatusOf(commandFile);
    char computer[256] = "";
    GetLocalComputerName(computer);
    SetFieldText(record.Server, computer);
  };
  // Ownership of the record passes to the delivery function, which frees it on return. The sweeper
  // must not use it afterwards.
  policy.deliver = [](std::unique_ptr<MessageContext> record) { ListDeliveryThread(std::move(record)); };
  // Items kept by a failure are given back once their wait is over.
  policy.beforeSweep = [] { zv::queue::RetryKeptReleases(); };
  // The start time is kept in the Counters subkey.
  policy.counters = {&zv::settings::list_connector_counters::ServiceStart, &ls::OutboundQueueLastPoll,
                     &ls::OutboundQueueLength};
  // The counters live in two tables, so the name is looked up in the connector's own table first
  // and in the Counters table second. A name in neither is ignored.
  policy.counter = [](const char* name, uint32_t value) {
    if (const zv::settings::Setting* counter = ls::kTable.find(name))
      SetCounter(*counter, value);
    else if (const zv::settings::Setting* start = zv::settings::list_connector_counters::kTable.find(name))
      SetCounter(*start, value);
  };
  policy.debug = [](const std::string& text) { WriteDebugLog(text.c_str()); };
  policy.texts.scheduledNone = "[SYSTEM] No outgoing message files in queue.\n";
  policy.texts.threadFailed = "Failed to start list delivery thread.\n";
  return policy;
}

}  // namespace

void RequestCollectorStop() { g_control.requestStop(); }
void ClearCollectorStop() { g_control.clearStop(); }
bool CollectorStopRequested() { return g_control.stopRequested(); }
bool WaitForDeliveryThreads(int timeoutMs) { return g_control.waitForThreads(std::chrono::milliseconds(timeoutMs)); }

// Removes the message content alone; the callers delete the command file in a separate step. A
// failure is logged and returned as 0, but the delivery thread goes on regardless.
int DeleteMessageFile(const MessageContext& record) {
  const std::string path = zv::path::join(QueueMessagesFolder("Outgoing"), id(record));
  if (zv::path::removeFile(path)) return 1;
  WriteDebugLogFormat(kDebugLog, "Error (%ld) - Could not delete message content file: %s\n",
                      static_cast<long>(zv::path::lastError()), path.c_str());
  return 0;
}

// Makes one sweep with the loop's own policy and control object.
int ScheduleQueuedMessages() { return zv::queue::QueueSweeper(sweepPolicy(), g_control).scheduleQueuedMessages(); }

// Gives one list its own queue item and turns the record into that item. After a failed content
// copy the record is untouched, but after a failed command file it already carries the new name
// and recipient. The caller must therefore put MessageID and Recipients back in either case.
int DuplicateQueueItem(MessageContext& record, const std::string& address) {
  char name[64] = "";
  NewMessageFileName(name);
  const std::string messages = QueueMessagesFolder("Outgoing");
  // The content is copied before the command file is written, so a new command file does not name
  // content that is still to come.
  if (!zv::path::copyFile(zv::path::join(messages, id(record)), zv::path::join(messages, name))) {
    WriteDebugLog("Error: (LS212)-Could not duplicate message\n");
    return 0;
  }
  SetFieldText(record.MessageID, name);
  // The sweep claims items marked Unsent. With this status the duplicate is not picked up by
  // another thread while the current one works on it.
  SetFieldText(record.Status, "Delivering");
  // A duplicate that a crash leaves behind names only its own list.
  SetFieldText(record.Recipients, address);
  if (zv::queue::WriteCommandFile(Settings().ConnectorRoot, record) != 1) {
    // Without its command file the copied content would stay behind with nothing referring to it.
    zv::path::removeFile(zv::path::join(messages, name));
    WriteDebugLog("Error: (LS212)-Could not duplicate message\n");
    return 0;
  }
  CountInboundDelivery();
  return 1;
}

// Handles one recipient of the form [LS:PO/news]. A negative result means the item must wait,
// kMovedToBadMail means it has left the queue, and otherwise the caller removes its files. It
// changes the record's Account and the thread's remembered postoffice and list.
int ProcessListRecipient(MessageContext& record, const std::string& address) {
  const size_t colon = address.find(':');
  const size_t slash = address.find('/');
  if (colon == std::string::npos || slash == std::string::npos || slash < colon) return 0;
  // For [LS:PO/news] the colon is at 3 and the slash at 6, so two characters from position 4 give
  // PO. The bracket at 11 then gives the four characters of news from position 7.
  const std::string postoffice = address.substr(colon + 1, slash - colon - 1);
  // Starting two places behind the slash demands a list name of at least one character. In
  // [LS:PO/] the bracket directly follows the slash, is not found, and the item goes to bad mail.
  const size_t close = slash + 2 <= address.size() ? address.find(']', slash + 2) : std::string::npos;
  if (close == std::string::npos) {
    // The address gives no usable list, so the line is logged under the names remembered from the
    // thread's previous list recipient. They are empty when there was none.
    WriteActivityLogEntry(record, "BADMAIL", t_postoffice, t_list);
    return moveToBadMail(record) ? kMovedToBadMail : keepForLater("the item could not be moved to bad mail");
  }
  const std::string list = address.substr(slash + 1, close - slash - 1);
  ListRecord found{};
  bool located = false;
  // Names that become paths must be single names.
  if (zv::names::isValidComponent(postoffice) && zv::names::isValidComponent(list)) {
    SetFieldText(found.ListName, list);
    SetFieldText(found.AccountName, postoffice);
    found.ListType = found.Status = found.HeaderAnnotationStatus = found.FooterAnnotationStatus = -1;
    // The answer has three outcomes: negative means the backend could not tell, 1 means found, and
    // anything else means there is no such list. Only the last leads to bad mail, as do names that
    // failed the check and were never looked up.
    const int lookedUp = LookupListRecord(found);
    // No answer says nothing about the list: the item waits.
    if (lookedUp < 0) return keepForLater(LastListProviderFailure());
    located = lookedUp == 1;
  }
  if (!located) {
    WriteDebugLogFormat(kDebugLog,
                        "[%s] Error: Could not find a list with the address (%s). There seems to be a difference "
                        "between the address map and list file.\n",
                        id(record).c_str(), address.c_str());
    // Kept for the administrator rather than deleted.
    return moveToBadMail(record) ? kMovedToBadMail : keepForLater("the item could not be moved to bad mail");
  }
  SetFieldText(record.Account, FieldText(found.AccountName));
  // Remembered only once a list has been found, so a later malformed address on this thread is
  // logged under the last list that really exists.
  t_postoffice = std::string(FieldText(found.AccountName));
  t_list = std::string(FieldText(found.ListName));

  const int kind = ClassifyListMessage(record, found);
  // Must come before the word lookup. This kind has no activity word, and the null test would
  // otherwise end the work without keeping the item.
  if (kind == kTryLater) {
    const std::string why = LastListProviderFailure();
    return keepForLater(why.empty() ? "the message cannot be read (error " + std::to_string(zv::path::lastError()) + ")"
                                    : why);
  }
  const char* word = outcomeWord(kind);
  if (!word) return 0;
  // Called before the action for publishing, forwarding and most notices, and after it for
  // subscription changes and confirmation requests. If the action fails, the item is kept and a
  // later try writes the activity line again.
  const auto outcome = [&] { WriteActivityLogEntry(record, word, t_postoffice, t_list); };
  // The two subscription calls report through this flag whether their messages reached the queue;
  // their return values are not used here. Starting with true keeps the other kinds out of the
  // failure branch below.
  bool queued = true;
  int result = 1;
  switch (kind) {
    case kSubscribe:
      SubscribeSender(record, found, &queued);
      outcome();
      break;
    case kUnsubscribe:
      UnsubscribeSender(record, found, &queued);
      outcome();
      break;
    case kConfirmationRequest:
      result = SendConfirmationRequest(record, found);
      outcome();
      break;
    case kPublish:
      outcome();
      result = PublishToMembers(record, found);
      break;
    case kForward:
      outcome();
      result = ForwardToModerator(record, found);
      break;
    case kBadMail:
      outcome();
      return moveToBadMail(record) ? kMovedToBadMail : keepForLater("the item could not be moved to bad mail");
    case kPostingDenied:
      outcome();
      // With the notification switched off, result stays 1 and the item counts as done, leaving
      // just a debug line. The password case further down sends its notice whatever this setting
      // says.
      if (Settings().DeniedPostingNotificationStatus == 1)
        result = SendPostingDeniedNotice(record, found);
      else
        WriteDebugLogFormat(kDebugLog, "[%s] Sender (%s) denied posting to (%s). Notifications disabled.\n",
                            id(record).c_str(), FieldText(record.Sender).data(), FieldText(found.ListAddress).data());
      break;
    case kPasswordDenied:
      outcome();
      result = SendPostingDeniedNotice(record, found);
      break;
    case kHelp:
      outcome();
      result = SendHelpNotice(record, found);
      break;
    case kListDisabled:
      outcome();
      result = SendListDisabledNotice(record, found);
      break;
    default:
      break;
  }
  // A negative result or an unqueued message keeps the whole item, so the next try repeats the
  // classification and the action from the start.
  if (result < 0 || !queued) {
    const std::string why = LastListProviderFailure();
    return keepForLater(why.empty() ? "an item could not be written to the queue (error " +
                                          std::to_string(zv::path::lastError()) + ")"
                                    : why);
  }
  return 1;
}

namespace {

// An item (or a list's duplicate of it) that waits for a later try: it
// stays claimed until its wait is over, then the queue has it again.
void keepItem(const MessageContext& record, const std::string& recipients, const std::string& reason) {
  // Serves whole items and duplicates alike. Callers pass an empty recipients string unless the
  // item has to wait for some of its lists only.
  const uint32_t delay = Settings().DeferredRetryInterval;
  WriteDebugLogFormat(kDebugLog, "[%s] Message kept in the queue, tried again in %lu seconds: %s\n", id(record).c_str(),
                      static_cast<unsigned long>(delay), reason.c_str());
  zv::queue::ReportKeptItem(zv::services::kListConnector, id(record), reason);
  // The two status words are the ones the sweep policy claims with, in the same roles. If one
  // place changes, the other must follow, or a released item would not be claimed again.
  zv::queue::ReleaseLater(QueueFolder("Outgoing"), record, recipients, delay, "Unsent", "Delivering");
}

// The swap empties the stored reason. keepForLater never overwrites one that is set, so without
// this the next recipient on the thread would be reported with the reason of an earlier one.
std::string takeKeptReason() {
  std::string reason;
  reason.swap(t_keptReason);
  return reason.empty() ? "a failure without a name" : reason;
}

}  // namespace

// Owns the record until it returns. One recipient is handled on the item itself; several are
// handled one after another, each on its own duplicate.
void ListDeliveryThread(std::unique_ptr<MessageContext> record) {
  // These variables belong to the thread, not to the call, so they are cleared in case the same
  // thread delivers more than one item.
  t_postoffice.clear();
  t_list.clear();
  t_keptReason.clear();
  // An owned copy is needed because the record's Recipients field is overwritten for each
  // duplicate while this list is still being read.
  const std::string recipients(FieldText(record->Recipients));
  const int count = CountTokens(recipients.c_str(), ";");
  CountOutboundAttempt();
  if (count == 1) {
    const int result = ProcessListRecipient(*record, recipients);
    if (result < 0) {
      keepItem(*record, "", takeKeptReason());
      return;
    }
    CountOutboundDelivery();
    // Bad mail has taken the item over, so there are no queue files left to delete.
    if (result == kMovedToBadMail) return;
    DeleteMessageFile(*record);
    zv::queue::DeleteCommandFile(Settings().ConnectorRoot, *record);
    return;
  }
  // Each list gets a private copy; a copy that fails waits on its own.
  std::string notCopied;
  for (int n = 1; n <= count; ++n) {
    // No entry can be longer than the whole list, so this size holds any token and its terminating
    // zero.
    std::vector<char> entry(recipients.size() + 1, '\0');
    GetToken(recipients.c_str(), ";", n, entry);
    // DuplicateQueueItem puts the copy's name into the record, so the original's name has to be
    // saved first.
    const std::string remembered = id(*record);
    if (DuplicateQueueItem(*record, entry.data())) {
      const int result = ProcessListRecipient(*record, entry.data());
      if (result < 0) {
        // The record stands for the duplicate here, so only this list waits. The lists before and
        // after it are not affected by the failure.
        keepItem(*record, "", takeKeptReason());
      } else if (result != kMovedToBadMail) {
        DeleteMessageFile(*record);
        zv::queue::DeleteCommandFile(Settings().ConnectorRoot, *record);
      }
    } else {
      // Collects the entries that got no copy, joined with semicolons like the original field, so
      // the result can serve as a recipients list itself.
      notCopied += (notCopied.empty() ? "" : ";") + std::string(entry.data());
    }
    // Done after failed copies too. The next pass copies the content file named in the record, and
    // without this it would look for a duplicate that may already be deleted.
    SetFieldText(record->MessageID, remembered);
    SetFieldText(record->Recipients, recipients);
  }
  // Only once every list has its copy does the item leave the queue.
  if (!notCopied.empty()) {
    // For recipients A;B;C where only B could not be copied, the original waits with B alone.
    // Passing the full list would send the posting to A and C a second time.
    keepItem(*record, notCopied, "a copy of the item for a list could not be written (error " +
                                     std::to_string(zv::path::lastError()) + ")");
    return;
  }
  CountOutboundDelivery();
  DeleteMessageFile(*record);
  zv::queue::DeleteCommandFile(Settings().ConnectorRoot, *record);
}

// Keeps the calling thread inside the sweeper and returns what its run returns. The file pattern
// above it is built for the debug line only and does not select the items.
int ListCollectorLoop() {
  const std::string outgoing = QueueFolder("Outgoing");
  QueueMessagesFolder("Outgoing");
  QueueMessagesFolder("Inbound");
  WriteDebugLog("Initialised List Connector Collector Thread\n");
  WriteDebugLogFormat(kDebugLog, "Outgoing Message Path=%s\n", zv::path::join(outgoing, "*.MAI").c_str());
  return zv::queue::QueueSweeper(sweepPolicy(), g_control).run();
}

}  // namespace zv::lsc
