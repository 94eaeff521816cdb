// Mailbox delivery.
#include "connectors/postoffice/mailbox_delivery.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "common/ascii.h"
#include "common/clock.h"
#include "common/files.h"
#include "common/item_names.h"
#include "common/message_limits.h"
#include "common/program_run.h"
#include "connectors/filterengine/filter_actions.h"
#include "connectors/filterengine/filter_runs.h"
#include "connectors/postoffice/bad_mail.h"
#include "connectors/postoffice/delivery_notices.h"
#include "connectors/postoffice/inbound_items.h"
#include "connectors/postoffice/kept_reason.h"
#include "connectors/postoffice/poc_logs.h"
#include "connectors/postoffice/poc_providers.h"
#include "connectors/postoffice/poc_settings.h"
#include "connectors/postoffice/queue_collector.h"
#include "connectors/postoffice/store_binding.h"
#include "connectors/queue/command_files.h"
#include "platform/paths.h"
#include "services/runtime/client_notification.h"
#include "store/api/delivery.h"
#include "store/api/mail_layout.h"
#include "store/api/mailbox_delivery.h"
#include "store/api/option_provider.h"

using namespace zv::runtime;

extern char** environ;

namespace zv::poc {
namespace {

using zv::ascii::startsWithNoCase;
using zv::queue::FieldText;
using zv::queue::SetFieldText;

constexpr const char* kNotAvailable = "The mailbox is not available on this system";
constexpr const char* kTooLarge = "The message is larger than this system accepts";
// The longest a drop event may run when its setting leaves it without limit.
constexpr uint32_t kDropEventCeilingMs = 10 * 60 * 1000;
constexpr int kHeaderLineLimit = 99;

std::string id(const MessageContext& record) { return std::string(FieldText(record.MessageID)); }
std::string sender(const MessageContext& record) { return std::string(FieldText(record.Sender)); }

std::string queuedMessagePath(const MessageContext& record) {
  return zv::path::join(OutgoingMessagesDirectory(), id(record));
}

std::string mailboxOption(const std::string& postoffice, const std::string& mailbox, const char* name) {
  char value[zv::store::kOptionValueSize] = "";
  const std::string query = postoffice + "/" + mailbox;
  zv::store::GetProviderOption(zv::store::kOptionScopeMailbox, query.c_str(), name, value);
  return value;
}
long mailboxOptionNumber(const std::string& postoffice, const std::string& mailbox, const char* name) {
  const std::string query = postoffice + "/" + mailbox;
  return zv::store::GetProviderOptionNumber(zv::store::kOptionScopeMailbox, query.c_str(), name);
}
long postofficeOptionNumber(const std::string& postoffice, const char* name) {
  return zv::store::GetProviderOptionNumber(zv::store::kOptionScopePostoffice, postoffice.c_str(), name);
}

// The lines of a text as they are, each with its line end.
std::vector<std::string> linesOf(const std::string& data) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < data.size()) {
    size_t end = data.find('\n', start);
    size_t stop = end == std::string::npos ? data.size() : end + 1;
    lines.push_back(data.substr(start, stop - start));
    start = stop;
  }
  return lines;
}


// Splits a command line at blanks; double quotes group.
std::vector<std::string> splitCommandLine(const std::string& line) {
  std::vector<std::string> parts;
  std::string current;
  bool quoted = false, any = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (any) parts.push_back(current);
      current.clear();
      any = false;
    } else {
      current += c;
      any = true;
    }
  }
  if (any) parts.push_back(current);
  return parts;
}

std::mutex g_responseListLock;

}  // namespace

std::string MailboxDirectory(const std::string& postoffice, const std::string& mailbox) {
  return zv::store::MailLayout(Settings().MailRoot).mailboxDirectory(postoffice, mailbox);
}

std::string MailboxFolder(const std::string& postoffice, const std::string& mailbox, const std::string& folder) {
  return zv::store::MailLayout(Settings().MailRoot).mailboxFolder(postoffice, mailbox, folder);
}

std::string SMTPAddressOf(const std::string& connectorAddress) {
  const size_t start = connectorAddress.find("[SMTP:");
  if (start == std::string::npos) return {};
  const size_t end = connectorAddress.find(']', start + 6);
  if (end == std::string::npos) return {};
  return connectorAddress.substr(start + 6, end - start - 6);
}

const zv::filters::EngineHostSettings& ConnectorEngineHost() {
  static const zv::filters::EngineHostSettings host = [] {
    zv::filters::EngineHostSettings h;
    h.UpdateStatistics = static_cast<int>(Settings().UpdateStatistics);
    h.DebugLog = [](std::string_view text) { WriteDebugLog(std::string(text).c_str()); };
    h.LocalDomainName = Settings().LocalDomainName;
    h.MailRootDirectory = Settings().MailRoot;
    h.MarkFolderDirty = [](std::string_view po, std::string_view mbx, std::string_view folder,
                           std::string_view change, std::string_view item) {
      MarkFolderDirty(std::string(po), std::string(mbx), std::string(folder), std::string(change),
                      std::string(item));
    };
    return h;
  }();
  return host;
}

HeaderScan ScanMessageHeaders(const MessageContext& record, const std::string& messagePath) {
  HeaderScan scan;
  std::string upperSender = zv::path::upperCase(FieldText(record.Sender));
  scan.fromPostmaster = upperSender.find("POSTMASTER@") != std::string::npos;
  std::string data;
  if (!zv::path::readFile(messagePath, data)) return scan;
  int count = 0;
  for (const std::string& raw : linesOf(data)) {
    if (++count > kHeaderLineLimit) break;
    std::string line = raw;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.empty()) break;
    if (Settings().FilterJunkMail == 1 &&
        (startsWithNoCase(line, "X-ZV-Content: Deliver-To=Junk") || startsWithNoCase(line, "Precedence: junk")))
      scan.junk = true;
    for (const char* automatic : {"Subject: [AUTORESPONSE]", "Precedence: bulk", "Precedence: junk",
                                  "Precedence: list", "Content-Type: multipart/report"})
      if (startsWithNoCase(line, automatic)) scan.automatic = true;
    if (startsWithNoCase(line, "X-ZV-Spam: High")) scan.spamLevel = 1;
    else if (startsWithNoCase(line, "X-ZV-Spam: Medium")) scan.spamLevel = 2;
    else if (startsWithNoCase(line, "X-ZV-Spam: Low")) scan.spamLevel = 3;
  }
  return scan;
}

std::string GetReplyAddress(const std::string& postoffice, const std::string& mailbox) {
  const std::string reply = mailboxOption(postoffice, mailbox, "ReplyAddress");
  if (reply.empty()) return "[SMTP:" + Settings().BadMailSender + "]";
  if (reply.find('[') != std::string::npos) return reply;
  return "[SMTP:" + reply + "]";
}

int SendAutoResponse(MessageContext& record, const HeaderScan& scan, const MailboxRecord& mailbox) {
  if (scan.automatic || scan.fromPostmaster) return 0;
  if (scan.junk && Settings().AutoRespondToJunkMail == 0) return 0;
  const std::string postoffice(FieldText(mailbox.Postoffice)), name(FieldText(mailbox.Mailbox));
  // The mailbox object writes these files where the mail layout puts them.
  const zv::store::MailLayout layout(Settings().MailRoot);
  const std::string active = layout.mailboxFile(postoffice, name, "AUTORESPOND.CFG");
  std::string response;
  if (active.empty() || !zv::path::readFile(active, response)) return 0;
  if (zv::settings::readNumber(sf::AutoResponderReplyMode) == 1) {
    // Two deliveries from one sender at once would both miss the other's line.
    std::lock_guard<std::mutex> guard(g_responseListLock);
    const std::string listPath = layout.mailboxFile(postoffice, name, "AUTORESPOND.LST");
    zv::path::DirEntry entry;
    if (zv::path::stat(listPath, entry) && GetUnixTime() - entry.created >= 2 * 86400) zv::path::removeFile(listPath);
    std::string list;
    zv::path::readFile(listPath, list);
    if (zv::path::upperCase(list).find(zv::path::upperCase(sender(record))) != std::string::npos) return 0;
    zv::path::writeFileAtomic(listPath, list + sender(record) + "\r\n");
  }
  auto item = NewInboundItem(record);
  SetFieldText(item->Recipients, sender(record));
  SetFieldText(item->Sender, GetReplyAddress(postoffice, name));
  const std::string message =
      "To: <" + SMTPAddressOf(sender(record)) + ">\nPrecedence: bulk\nDate: " + Rfc822Date() + "\n" + response;
  return QueueInboundItem(*item, message);
}

int RedirectMessage(MessageContext& record, const MailboxRecord& mailbox, const HeaderScan& scan,
                    const std::string& recipient) {
  if (Settings().RedirectJunkMail == 0 && scan.junk) return 0;
  const std::string postoffice(FieldText(mailbox.Postoffice)), name(FieldText(mailbox.Mailbox));
  const std::string redirect(FieldText(mailbox.RedirectAddress));
  auto item = NewInboundItem(record);
  SetFieldText(item->Recipients, redirect);
  std::string original;
  const bool readable = zv::path::readFile(queuedMessagePath(record), original);
  if (!readable) {
    const std::string error = LastFileError();
    // A message that is gone can never be redirected; one that cannot be read now is tried again.
    if (zv::path::exists(queuedMessagePath(record)))
      return KeepForLater("the queued message cannot be read for its redirection: " + error);
    return MoveToBadMail(record) ? 0 : KeepForLater("the item could not be moved to bad mail: " + LastFileError());
  }
  if (Settings().ForceRemailing != 2) {
    if (Settings().ForceRemailing == 1) SetFieldText(item->Sender, GetReplyAddress(postoffice, name));
    return QueueInboundItem(*item, "Received: with Zelvane Postoffice Connector; " + Rfc822Date() + "\n" + original);
  }
  if (!SMTPProviderLoaded()) return KeepForLater("ZVAISM is not loaded, so the redirection cannot be addressed");
  const std::string boundary = "----=_NextPart_000_0026_01C6CC45.841E0F10";
  const size_t colon = redirect.find(':');
  const size_t close = redirect.find(']');
  const std::string target = colon != std::string::npos && close != std::string::npos && close > colon
                                 ? redirect.substr(colon + 1, close - colon - 1)
                                 : redirect;
  // The sender's domain chooses the From address, as for the failure notice.
  const std::string tested = SMTPAddressOf(sender(record));
  std::string from;
  const size_t at = tested.find('@');
  if (at == std::string::npos) {
    from = "POSTMASTER@" + Settings().LocalDomainName;
    WriteDebugLogFormat(kDebugLog, "ZV-E0003: [%s] Could not resolve return path address for %s.\n", id(record).c_str(),
                        sender(record).c_str());
  } else {
    SMTPDomainRecord domain{};
    SetFieldText(domain.DomainName, tested.substr(at + 1));
    domain.Status = -1;
    domain.RedirectionStatus = -1;
    const int found = SMTPDomainGet(domain);
    if (found < 0) return KeepForLater(LastProviderFailure());
    from = found == 1 ? "POSTMASTER@" + tested.substr(at + 1) : Settings().BadMailSender;
  }
  std::string own = SMTPAddressOf(mailboxOption(postoffice, name, "ReplyAddress"));
  if (own.empty()) own = mailboxOption(postoffice, name, "ReplyAddress");
  if (own.empty()) {
    AddressMapRecord map{};
    SetFieldText(map.DestinationAddress, "[SF:" + postoffice + "/" + name + "]");
    map.Status = -1;
    const int mapped = AddressMapGet(map);
    if (mapped < 0) return KeepForLater(LastProviderFailure());
    if (mapped == 1) own = SMTPAddressOf(std::string(FieldText(map.SourceAddress)));
  }
  if (own.empty()) own = recipient;
  std::string m;
  m += "From: <" + from + ">\nTo: <" + target + ">\nSubject: Redirected message\nDate: " + Rfc822Date() +
       "\nMIME-Version: 1.0\nContent-Type: multipart/mixed;\n\tboundary=\"" + boundary + "\"\nMessage-ID: <" +
       id(*item) + "@" + Settings().LocalDomainName + ">\n\n\n";
  m += "This is a multi-part message in MIME format.\n\n--" + boundary +
       "\nContent-Type: text/plain;\n\tcharset=\"us-ascii\"\nContent-Transfer-Encoding: 7bit\n\n";
  m += "The attached message was redirected from the email address: " + own + "\n\n";
  m += "As this is a redirected/forwarded message, if this message happens to be spam, you will\n";
  m += "need to report it to the provider for the email address " + own + ",\n";
  m += "not to the current provider. Reporting this as spam to the current provider could\n";
  m += "result in future forwarded emails to be rejected since they may choose to block them.\n\n";
  m += "\n--" + boundary +
       "\nContent-Type: message/rfc822\nContent-Transfer-Encoding: 7bit\nContent-Disposition: attachment\n\n";
  m += original + "\n--" + boundary + "--\n";
  const std::string folder = InboundMessagesDirectory();
  if (folder.empty() || !zv::path::writeFileAtomic(zv::path::join(folder, id(*item)), m))
    return KeepForLater("the redirected message could not be written to SF/Inbound: " + LastFileError());
  if (WriteNoticeCommandFile(*item) != 1) {
    const std::string error = LastFileError();
    zv::path::removeFile(zv::path::join(folder, id(*item)));
    return KeepForLater("the redirected message's command file could not be written to SF/Inbound: " + error);
  }
  CountStatistic(sf::InboundDeliveryCount);
  return 1;
}

int RunDropEvent(const MailboxRecord& mailbox, const HeaderScan& scan, const MessageContext& record) {
  const std::string postoffice(FieldText(mailbox.Postoffice)), name(FieldText(mailbox.Mailbox));
  if (zv::settings::readNumber(sf::ProcessMailboxEvents) == 0 || scan.automatic) return 0;
  if (mailboxOptionNumber(postoffice, name, "MailBox-DropEventStatus") != 1) return 0;
  const std::string command = mailboxOption(postoffice, name, "MailBox-DropEvent");
  const std::string commandLine = command + " " + postoffice + " " + name + " " + id(record);
  // No shell: the administrator's command and its arguments, then the three
  // names as whole arguments of their own.
  std::vector<std::string> arguments = splitCommandLine(command);
  arguments.push_back(postoffice);
  arguments.push_back(name);
  arguments.push_back(id(record));
  // A program left without a limit still gets one: a stuck drop event must
  // not hold a delivery thread for ever.
  uint32_t timeout = Settings().MailboxDropEventCommandTimeOut;
  if (timeout == kInfinite || timeout == 0) timeout = kDropEventCeilingMs;
  using zv::programs::ProcessOutcome;
  const ProcessOutcome outcome = command.empty()
                                     ? ProcessOutcome{}
                                     : zv::programs::RunSettingProgram("MailBox-DropEvent", arguments, false, timeout, 0);
  if (outcome.kind == ProcessOutcome::Kind::StartFailed) {
    const int rc = command.empty() ? ENOENT : static_cast<int>(outcome.startError);
    WriteDebugLogFormat(kDebugLog,
                        "[%s] Mailbox (%s) on Postoffice (%s) delivery event CreateProcess failed Error:%d (%s)\n",
                        id(record).c_str(), name.c_str(), postoffice.c_str(), rc, commandLine.c_str());
    return 0;
  }
  if (outcome.kind == ProcessOutcome::Kind::TimedOut) {
    if (outcome.killError == 0) {
      WriteDebugLogFormat(kDebugLog,
          "ERROR: Delivery Event (%s) needed to be terminated because its execution time exceeded the specified "
          "limit. You should consider reducing the number of transfer threads or contact the provider of the "
          "delivery event for support.\n",
          commandLine.c_str());
    } else {
      WriteDebugLogFormat(kDebugLog,
          "ERROR: Delivery Event (%s) needed to be terminated because its execution time exceeded the specified "
          "limit, but failed with error %d. You should consider reducing the number of transfer threads or contact "
          "the provider of the delivery event for support.\n",
          commandLine.c_str(), outcome.killError);
    }
    return 0;
  }
  WriteDebugLogFormat(kDebugLog, "[%s] Mailbox (%s) on postoffice (%s) executed a delivery event (%s).\n",
                      id(record).c_str(), name.c_str(), postoffice.c_str(), commandLine.c_str());
  return 1;
}

int ApplySpamAction(const MailboxRecord& mailbox, const HeaderScan& scan, MessageContext& record) {
  const std::string postoffice(FieldText(mailbox.Postoffice)), name(FieldText(mailbox.Mailbox));
  if (zv::settings::readNumber(sf::ProcessMailboxSpamFilters) == 0) return 0;
  if (mailboxOptionNumber(postoffice, name, "MailBox-SpamFilteringStatus") == 0) return 0;
  static const char* kLevels[] = {"High", "Medium", "Low"};
  if (scan.spamLevel < 1 || scan.spamLevel > 3) return 0;
  for (int level = scan.spamLevel - 1; level < 3; ++level) {
    const std::string action =
        mailboxOption(postoffice, name, (std::string("MailBox-SpamFilteringAction-") + kLevels[level]).c_str());
    if (action.empty()) continue;
    const std::string data =
        mailboxOption(postoffice, name, (std::string("MailBox-SpamFilteringData-") + kLevels[level]).c_str());
    zv::filters::FilterSet set;
    set.Postoffice = postoffice;
    set.Mailbox = name;
    zv::filters::FilterRunResults results;
    // The action files into this recipient's folders: the record names the
    // receiving mailbox only after the delivery, so a copy names it now.
    MessageContext target = record;
    SetFieldText(target.Account, postoffice);
    SetFieldText(target.User, name);
    zv::filters::FilterRun run(set, results, ConnectorEngineHost(), Settings().ConfigurationDirectory,
                               Settings().ConnectorRoot, &target);
    std::string taken;
    int runResult = 0;
    zv::filters::ApplyMessageAction(run, target, action, data, taken, runResult);
    return runResult;
  }
  return 0;
}

void MarkFolderDirty(const std::string& postoffice, const std::string& mailbox, const std::string& folder,
                     const std::string& change, const std::string& itemName) {
  const std::string directory = MailboxFolder(postoffice, mailbox, folder);
  if (directory.empty() || !zv::path::equalNoCase(change, "ADD")) return;
  // A file a filter (or a notice) put into a folder goes into its index at
  // once, whatever `Index Files Enabled` says: nothing else would ever show
  // it there. The mailbox's sessions are told to look again.
  zv::store::IndexFiledMessage(directory, itemName, MailboxDirectory(postoffice, mailbox));
}

void AnnounceDelivery(const std::string& postoffice, const std::string& mailbox, const std::string& folder,
                      const std::string& itemName, bool countDelivery) {
  const std::string directory = MailboxFolder(postoffice, mailbox, folder);
  if (directory.empty()) return;
  // The store chooses how the folder learns of the file.
  zv::store::AnnounceDeliveredMessage(directory, itemName, countDelivery ? MailboxDirectory(postoffice, mailbox) : "",
                                      Settings().IndexFilesEnabled == 1);
}

void NotifyMailboxSessions(const MessageContext& record) {
  if (Settings().RemoteNotificationMode != 1) return;
  const std::string postoffice(FieldText(record.Account)), mailbox(FieldText(record.User));
  std::string folder(FieldText(record.DeliveryFolder));
  if (folder.empty()) folder = "\\Inbox";
  char message[4096];
  FormatNotificationMessage(message, sizeof message, "NEW", "MSG", postoffice.c_str(), mailbox.c_str(),
                            folder.c_str(), "", id(record).c_str());
  std::printf("Debug::Notifying Mailbox clients with %s\n", message);
  const std::string directory = MailboxDirectory(postoffice, mailbox);
  if (directory.empty()) return;
  NotifyClients(nullptr, zv::path::resolve(directory).c_str(), "", "", -1, "", NOTIFY_ALL, "", "", nullptr, 0,
                message, -1);
}

int DeliverToMailbox(MessageContext& record, const std::string& postoffice, const std::string& requestedMailbox,
                     const std::string& recipient) {
  std::string mailbox = requestedMailbox;
  const std::string item = id(record);
  const std::string queued = queuedMessagePath(record);
  SetFieldText(record.DeliveryFolder, "");
  const HeaderScan scan = ScanMessageHeaders(record, queued);

  MailboxRecord box{};
  SetFieldText(box.Postoffice, postoffice);
  SetFieldText(box.Mailbox, mailbox);
  box.RedirectStatus = -1;
  box.Status = -1;
  box.SizeLimit = -1;
  box.Size = -2;
  const int found = MailboxGet(box);
  // No answer is no "not found": the mailbox may well be there.
  if (found < 0) return KeepForLater(LastProviderFailure());
  if (Settings().RedirectionEnabled != 1) box.RedirectStatus = 0;
  if (found == 0) {
    WriteDebugLogFormat(kDebugLog, "[%s] Mailbox (%s) could not be found on postoffice (%s) and message bounced.\n",
                        item.c_str(), mailbox.c_str(), postoffice.c_str());
    return SendDeliveryFailure(record, recipient, kNotAvailable) < 0 ? -1 : 1;
  }
  // The record's own names: a mailbox name of the provider may differ in case.
  SetFieldText(box.Postoffice, postoffice);
  SetFieldText(box.Mailbox, mailbox);
  if (!record.Account[0]) SetFieldText(record.Account, postoffice);
  const int64_t fileSize = GetFileSizeByName(queued.c_str());
  const uint32_t messageKB = static_cast<uint32_t>((fileSize > 0 ? fileSize : 0) / 1024 + 1);
  if (box.Status != 1) {
    WriteDebugLogFormat(kDebugLog, "[%s] Mailbox (%s) on postoffice (%s) is disabled and message bounced.\n",
                        item.c_str(), mailbox.c_str(), postoffice.c_str());
    return SendDeliveryFailure(record, recipient, kNotAvailable) < 0 ? -1 : 1;
  }
  if (fileSize > 0 && static_cast<uint64_t>(fileSize) > MaximumMessageBytes()) {
    WriteDebugLogFormat(kDebugLog,
                        "[%s] Message to mailbox (%s) on postoffice (%s) is larger than the maximum message size and "
                        "was bounced.\n",
                        item.c_str(), mailbox.c_str(), postoffice.c_str());
    return SendDeliveryFailure(record, recipient, kTooLarge) < 0 ? -1 : 1;
  }
  if (zv::settings::readNumber(sf::AutoRespondersEnabled) != 0 && SendAutoResponse(record, scan, box) < 0) return -1;
  const std::string redirect(FieldText(box.RedirectAddress));
  if (box.RedirectStatus == 1) {
    WriteDebugLogFormat(kDebugLog, "[%s] Mailbox (%s) on postoffice (%s) is being redirected to (%s).\n", item.c_str(),
                        mailbox.c_str(), postoffice.c_str(), redirect.c_str());
    return RedirectMessage(record, box, scan, recipient);
  }
  if (box.RedirectStatus == 2) {
    WriteDebugLogFormat(kDebugLog,
                        "[%s] Mailbox (%s) on postoffice (%s) is being redirected to %s. A local copy has been "
                        "retained.\n",
                        item.c_str(), mailbox.c_str(), postoffice.c_str(), redirect.c_str());
    if (RedirectMessage(record, box, scan, recipient) < 0) return -1;
  }
  if (box.SizeLimit != -1 &&
      static_cast<uint32_t>(box.Size) + messageKB > static_cast<uint32_t>(box.SizeLimit)) {
    WriteDebugLogFormat(kDebugLog, "[%s] Mailbox (%s) on postoffice (%s) has exceeded its quota.\n", item.c_str(),
                        mailbox.c_str(), postoffice.c_str());
    SendQuotaNotice(record, box);
    if (!scan.automatic && SendQuotaBounce(record, box, recipient) < 0) return -1;
    if (zv::settings::readNumber(sf::PostmasterReceivesMailWhenQuotaExceeded) != 1) return 1;
    mailbox = zv::settings::readText(sf::OverflowMailbox);
    SetFieldText(box.Mailbox, mailbox);
  }

  std::string folder = "\\Inbox";
  if (scan.junk && postofficeOptionNumber(postoffice, "Delivery-DeliverToStatus") != 0) {
    const std::string junk = MailboxFolder(postoffice, mailbox, "Junk E-mail");
    if (!junk.empty()) zv::path::createDirectories(junk);
    folder = "\\Junk E-mail";
  }
  SetFieldText(record.DeliveryFolder, folder);

  const zv::filters::EngineHostSettings& host = ConnectorEngineHost();
  if (zv::settings::readNumber(sf::ProcessPostofficeRules) != 0 &&
      postofficeOptionNumber(postoffice, "Postoffice-PostofficeRulesStatus") == 1) {
    std::string out;
    const int result = zv::filters::RunMessageFilters(host, postoffice, "", item, out);
    std::printf("Postoffice Rules Check: [%s]=%s\r\nResult: %ld, %s\n", postoffice.c_str(), out.c_str(),
                static_cast<long>(result), out.c_str());
    if (result == 2) {
      WriteDebugLogFormat(kDebugLog,
                          "[%s] Message delivery processing to PO=%s was interupted because a filter prevented "
                          "delivery of the original message.\n",
                          item.c_str(), postoffice.c_str());
      return 1;
    }
    if (!zv::path::exists(queued)) {
      WriteDebugLogFormat(kDebugLog,
                          "[%s] Message processing error occured when delivering to PO=%s the original message was "
                          "unexpectedly removed by a filter.\n",
                          item.c_str(), postoffice.c_str());
      return 1;
    }
  }
  int mailboxRulesResult = 0;
  if (zv::settings::readNumber(sf::ProcessMailboxRules) != 0 &&
      mailboxOptionNumber(postoffice, mailbox, "MailBox-MailboxRulesStatus") == 1) {
    std::string out;
    mailboxRulesResult = zv::filters::RunMessageFilters(host, postoffice, mailbox, item, out);
    std::printf("OR[%s]=%s\r\n", (postoffice + "/" + mailbox).c_str(), out.c_str());
    if (mailboxRulesResult == 2) {
      WriteDebugLogFormat(kDebugLog, "[%s] Message delivery processing to PO=%s MBX=%s was interupted because a filter "
                          "prevented delivery of the original message.\n",
                          item.c_str(), postoffice.c_str(), mailbox.c_str());
      return 1;
    }
    if (!zv::path::exists(queued)) {
      WriteDebugLogFormat(kDebugLog,
                          "[%s] Message processing error occured when delivering to PO=%s MBX=%s the original "
                          "message was unexpectedly removed by a filter.\n",
                          item.c_str(), postoffice.c_str(), mailbox.c_str());
      return 1;
    }
  }

  {
    const std::string address = SMTPAddressOf(sender(record));
    const std::string returnPath =
        zv::path::equalNoCase(address, Settings().BadMailSender) ? "<>" : "<" + address + ">";
    zv::filters::FilterSet set;
    zv::filters::FilterRunResults results;
    zv::filters::FilterRun run(set, results, host, Settings().ConfigurationDirectory, Settings().ConnectorRoot,
                               &record);
    // The delivery's trace line, first as a receiver reads it.
    zv::filters::SetQueuedMessageHeader(run, record, "Return-Path", returnPath, false, true);
  }

  const std::string target = MailboxFolder(postoffice, mailbox, folder);
  if (target.empty() || zv::store::FileMessageCopy(queued, target, item) != 1) {
    std::printf("CopyError = %ld\n", static_cast<long>(zv::path::lastError()));
    zv::store::MailLayout(Settings().MailRoot).createMailboxFolders(postoffice, mailbox);
    const std::string inbox = MailboxFolder(postoffice, mailbox, "Inbox");
    if (!inbox.empty() && zv::store::FileMessageCopy(queued, inbox, item) == 1) {
      AnnounceDelivery(postoffice, mailbox, "\\Inbox", item, true);
      WriteDebugLogFormat(kDebugLog, "[%s] Delivered message from %s to PO=%s MBX=%s\n", item.c_str(),
                          sender(record).c_str(), postoffice.c_str(), mailbox.c_str());
      return 1;
    }
    const std::string error = LastFileError();
    // Only a message that is gone, or a mailbox whose name makes no folder,
    // can never be filed; a full disk or a folder that cannot be written
    // now is tried again later.
    if (!inbox.empty() && zv::path::exists(queued)) {
      WriteDebugLogFormat(kDebugLog,
                          "[%s] The message could not be filed for PO=%s MBX=%s (%s); it stays in the queue.\n",
                          item.c_str(), postoffice.c_str(), mailbox.c_str(), error.c_str());
      return KeepForLater("the message could not be filed into the mailbox " + postoffice + "/" + mailbox + ": " +
                          error);
    }
    if (mailboxRulesResult != 0) {
      WriteDebugLogFormat(kDebugLog, "[%s] Message was not delivered to PO=%s MBX=%s because of filter\n", item.c_str(),
                          postoffice.c_str(), mailbox.c_str());
    } else {
      // Files that are gone already (moved for an earlier recipient) count as moved.
      if (!MoveToBadMail(record)) return KeepForLater("the item could not be moved to bad mail: " + LastFileError());
      WriteDebugLogFormat(kDebugLog, "[%s] Delivery failure occurred when delivering to PO=%s MBX=%s\n", item.c_str(),
                          postoffice.c_str(), mailbox.c_str());
    }
    return 0;
  }
  if (box.SizeLimit != -1) zv::store::RemoveSizeCaches(zv::path::resolve(target));

  const HeaderScan deliveredScan = ScanMessageHeaders(record, zv::store::FiledMessagePath(target, item));
  RunDropEvent(box, deliveredScan, record);
  if (ApplySpamAction(box, deliveredScan, record) == 2) {
    zv::store::RemoveFiledMessage(target, item);
    WriteDebugLogFormat(kDebugLog, "[%s] Message Spam processing occured when delivering to PO=%s MBX=%s.\n",
                        item.c_str(), postoffice.c_str(), mailbox.c_str());
    return 1;
  }
  AnnounceDelivery(postoffice, mailbox, folder, item, true);
  SetFieldText(record.Account, postoffice);
  SetFieldText(record.User, mailbox);
  NotifyMailboxSessions(record);
  WriteDebugAndActivity("[" + item + "] Delivered message from " + sender(record) + " to PO=" + postoffice +
                        " MBX=" + mailbox + " FLD=" + folder + "\n");
  return 1;
}

}  // namespace zv::poc
