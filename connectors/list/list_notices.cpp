// Building the list notices and running the subscription commands.
#include "connectors/list/list_notices.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/base64.h"
#include "common/clock.h"
#include "common/item_names.h"
#include "connectors/list/list_rules.h"
#include "connectors/list/ls_logs.h"
#include "connectors/list/ls_provider.h"
#include "connectors/list/ls_settings.h"
#include "connectors/filterengine/message_scan.h"
#include "connectors/queue/command_files.h"
#include "platform/names.h"
#include "platform/paths.h"
#include "platform/resolver.h"

namespace zv::lsc {
namespace {

using zv::queue::FieldText;
using zv::queue::SetFieldText;

const std::string kRule72 = std::string(72, '-') + "\n";
const std::string kRule81 = std::string(81, '-') + "\n";
const char* kNoSubscribe = "\n Important: This list does not allow subscriptions using the subscribe command.\n";

std::string id(const MessageContext& record) { return std::string(FieldText(record.MessageID)); }
std::string text(std::string_view field) { return std::string(field); }

std::string upper(std::string value) {
  for (char& c : value)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return value;
}

std::string base64(const unsigned char* bytes, size_t count) {
  std::string out(count * 4 / 3 + 8, '\0');
  const int length = Base64Encode(bytes, static_cast<int>(count), out.data(), static_cast<int>(out.size()));
  out.resize(length > 0 ? static_cast<size_t>(length) : 0);
  return out;
}

struct Notice {
  bool confirmation = false;  // from the list address rather than the moderator
  bool counted = true;
  std::string subject;        // the whole line
  std::string debugFormat;    // item id, sender, list address
  std::string body;
  std::string customFile;     // the annotation that replaces the whole notice, "" none
};

// <Configuration Directory>/POSTOFFICES/<postoffice>/Annotations/<name>.TXT,
// its tokens filled, CR LF line ends; false when there is no such file.
bool customNotice(const ListRecord& list, const std::string& name, const std::string& fragment, std::string& out) {
  const std::string postoffice = text(FieldText(list.AccountName));
  if (!zv::names::isValidComponent(postoffice) || !zv::names::isValidComponent(name + ".TXT")) return false;
  const std::string path = zv::path::join(
      zv::path::join(zv::path::join(zv::path::join(Settings().ConfigurationDirectory, "POSTOFFICES"), postoffice),
                     "Annotations"),
      name + ".TXT");
  std::string file;
  if (Settings().ConfigurationDirectory.empty() || !zv::path::readFile(path, file)) return false;
  const std::string tokens[][2] = {{"[ZV_POSTOFFICE]", postoffice},
                                   {"[ZV_LIST]", text(FieldText(list.ListName))},
                                   {"[ZV_LISTADDRESS]", StripConnectorAddress(text(FieldText(list.ListAddress)))}};
  for (size_t at = 0; at < file.size();) {
    size_t end = file.find('\n', at);
    std::string line = file.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (const auto& token : tokens)
      for (size_t hit = line.find(token[0]); hit != std::string::npos; hit = line.find(token[0], hit + token[1].size()))
        line.replace(hit, token[0].size(), token[1]);
    line = zv::filters::ExpandTemplateFields(fragment, line, 2047, true);
    out += line;
    if (end == std::string::npos) break;
    out += "\r\n";
    at = end + 1;
  }
  return true;
}

int queueNotice(const MessageContext& record, const ListRecord& list, const Notice& notice) {
  const std::string sender = text(FieldText(record.Sender));
  const std::string moderator = text(FieldText(list.ModeratorAddress));
  const std::string listAddress = text(FieldText(list.ListAddress));
  // The notice's own domain: never empty in its addresses and Message-ID.
  const std::string domain =
      Settings().LocalDomainName.empty() ? zv::net::thisMachineName() : Settings().LocalDomainName;
  // A list without a moderator answers as the postmaster of its own
  // domain, else of this machine's.
  const std::string plainListAddress = StripConnectorAddress(listAddress);
  const size_t at = plainListAddress.rfind('@');
  const std::string postmaster =
      "Postmaster@" + (at != std::string::npos && at + 1 < plainListAddress.size() ? plainListAddress.substr(at + 1)
                                                                                  : domain);
  std::string from, queueSender;
  if (notice.confirmation) {
    from = plainListAddress;
    queueSender = listAddress;
  } else {
    from = moderator.size() < 9 ? postmaster : StripConnectorAddress(moderator);
    queueSender = moderator.size() < 9 ? "[SMTP:" + postmaster + "]" : moderator;
  }
  WriteDebugLogFormat(kDebugLog, notice.debugFormat.c_str(), id(record).c_str(), sender.c_str(), listAddress.c_str());

  char name[64] = "";
  NewMessageFileName(name);
  char* date = GetRFC822Date();
  const std::string to = StripConnectorAddress(sender);
  std::string disk;
  if (!notice.customFile.empty()) {
    const std::string fragment = "<LISTADDRESS>" + plainListAddress + "</LISTADDRESS><FROMADDRESS>" + from +
                                 "</FROMADDRESS><TOADDRESS>" + to + "</TOADDRESS><MESSAGEID><" + name + "@" +
                                 domain + "></MESSAGEID><DATE>" + (date ? date : "") + "</DATE>";
    if (!customNotice(list, notice.customFile, fragment, disk)) disk.clear();
  }
  std::string message = "From: <" + from + ">\nTo: <" + StripConnectorAddress(sender) + ">\n" + notice.subject +
                        "Date: " + (date ? date : "") + "\nMessage-ID: <" + name + "@" + domain +
                        ">\nReply-To: " + from + "\nSender: " + from + "\n";
  if (!Settings().Precedence.empty()) message += "Precedence: " + Settings().Precedence + "\n";
  message += notice.body;
  std::free(date);
  if (disk.empty()) {
    // The built-in text, also when a custom file cannot be read.
    disk.reserve(message.size() + 64);
    for (char c : message) {
      if (c == '\n') disk += '\r';
      disk += c;
    }
  }

  auto work = std::make_unique<MessageContext>();
  std::memset(work.get(), 0, sizeof *work);
  zv::queue::ClearMessageRecord(*work);
  SetFieldText(work->ConnectorName, "LS");
  SetFieldText(work->MessageID, name);
  SetFieldText(work->Recipients, sender);
  work->RecipientCount = 1;
  SetFieldText(work->Sender, queueSender);
  SetFieldText(work->Status, "UnDelivered");
  work->TimeAcquired = static_cast<int32_t>(GetUnixTime());

  const std::string messages = QueueMessagesFolder("Inbound");
  const std::string target = zv::path::join(messages, name);
  if (messages.empty() || !zv::path::writeFileAtomic(target, disk)) {
    WriteDebugLogFormat(kDebugLog, "[%s] Error (%ld) - Could not write the notice message.\n", id(record).c_str(),
                        static_cast<long>(zv::path::lastError()));
    return -1;
  }
  if (zv::queue::WriteInboundCommandFile(Settings().ConnectorRoot, *work) != 1) {
    zv::path::removeFile(target);
    WriteDebugLogFormat(kDebugLog, "[%s] Error - Could not write the notice command file.\n", id(record).c_str());
    return -1;
  }
  if (notice.counted) CountInboundDelivery();
  return 1;
}

std::string listName(const ListRecord& list) { return text(FieldText(list.ListName)); }
std::string plainListAddress(const ListRecord& list) { return StripConnectorAddress(text(FieldText(list.ListAddress))); }

ListMemberRecord memberOf(const MessageContext& record, const ListRecord& list, int32_t marker) {
  ListMemberRecord member{};
  SetFieldText(member.Address, FieldText(record.Sender));
  SetFieldText(member.AccountName, FieldText(list.AccountName));
  SetFieldText(member.ListName, FieldText(list.ListName));
  member.ListMemberType = marker;
  member.Status = marker;
  return member;
}

}  // namespace

std::string MakeReferenceCode(const std::string& sender) {
  const std::string plain = upper(StripConnectorAddress(sender));
  std::string key = zv::settings::readText(ls::ConfirmationCodeKey);
  if (key.empty()) return base64(reinterpret_cast<const unsigned char*>(plain.data()), plain.size());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(plain.data()),
       plain.size(), digest, &length);
  OPENSSL_cleanse(key.data(), key.size());
  return base64(digest, length);
}

int CheckReferenceCode(const ListRecord&, const std::string& sender, const std::string& code) {
  const std::string expected = MakeReferenceCode(sender);
  // A keyed code is a secret of the sender's mailbox: never printed.
  std::string key = zv::settings::readText(ls::ConfirmationCodeKey);
  if (key.empty()) {
    std::printf("Encode:[%s]\nCompare:[%s|%s]\n", upper(StripConnectorAddress(sender)).c_str(), code.c_str(),
                expected.c_str());
    std::fflush(stdout);
  }
  OPENSSL_cleanse(key.data(), key.size());
  // Letter case does not count; the comparison takes the same time wherever the codes differ.
  if (expected.size() != code.size()) return 0;
  unsigned char difference = 0;
  for (size_t i = 0; i < code.size(); ++i) {
    char a = code[i], b = expected[i];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
    difference |= static_cast<unsigned char>(a ^ b);
  }
  return difference == 0 ? 1 : 0;
}

int SendSubscriptionNotice(const MessageContext& record, const ListRecord& list) {
  if (Settings().SubscriptionNotificationStatus != 1) return 1;
  Notice n;
  n.subject = "Subject: [" + listName(list) + "] List Subscription Notification\n";
  n.debugFormat = "[%s] Notifying sender (%s) of subscription to (%s)\n";
  n.body = "\n\n" + kRule72 + " Zelvane: You have been added to the list (" + plainListAddress(list) + ").\n\n" + "\n" +
           " To unsubscribe to this list, please send a message back to the\n" +
           " list with 'unsubscribe' as the subject.\n" + kRule72;
  if (list.SubscribeMessageFileStatus == 1) n.customFile = text(FieldText(list.SubscribeMessageFile));
  return queueNotice(record, list, n);
}

int SendConfirmationRequest(const MessageContext& record, const ListRecord& list) {
  const std::string code = MakeReferenceCode(text(FieldText(record.Sender)));
  Notice n;
  n.confirmation = true;
  n.subject = "Subject: [" + listName(list) + "] List Subscription Confirmation [" + code + "]\n";
  n.debugFormat = "[%s] Notifying sender (%s) of subscription confirmation to (%s)\n";
  n.body = "\n\n" + kRule72 + " Subscription to this list (" + plainListAddress(list) + ") requires confirmation.\n" +
           " This is to ensure that your request is intentional and authentic.\n\n" +
           " To confirm your subscription you must reply to this message.\n" +
           " When you reply, you should ensure that you use the same sender address as \n" +
           " that used to submit your subscription request. ie:(" +
           StripConnectorAddress(text(FieldText(record.Sender))) + ").\n\n" +
           " The reference code for your subscription follows (please do not edit): \n\n" + " Code:[" + code +
           "]\n" + " Action:[Confirmation]\n" + " List:[" + listName(list) + "]\n\n" + "\n" + kRule72;
  const int result = queueNotice(record, list, n);
  std::printf("%s was notified of a subscription configurmation to %s\n", FieldText(record.Sender).data(),
              listName(list).c_str());
  std::fflush(stdout);
  return result;
}

int SendRemovalNotice(const MessageContext& record, const ListRecord& list) {
  if (Settings().UnsubscriptionNotificationStatus != 1) return 1;
  Notice n;
  n.subject = "Subject: [" + listName(list) + "] List Subscription Notification\n";
  n.debugFormat = "[%s] Notifying sender (%s) of removal from list (%s)\n";
  n.body = "\n\n" + kRule81 + " Zelvane: You have been removed from the list (" + plainListAddress(list) + ").\n\n" +
           "\n" + " To re-subscribe to this list, please send a message back to the \n" +
           " list with 'subscribe' as the subject.\n" + kRule81;
  if (list.UnsubscribeMessageFileStatus == 1) n.customFile = text(FieldText(list.UnsubscribeMessageFile));
  return queueNotice(record, list, n);
}

int SendNotMemberNotice(const MessageContext& record, const ListRecord& list) {
  if (Settings().UnsubscriptionNotificationStatus != 1) return 1;
  Notice n;
  n.subject = "Subject: [" + listName(list) + "] List Subscription Notification\n";
  n.debugFormat = "[%s] Notifying sender (%s) of removal from list (%s)\n";
  n.body = "\n\n" + kRule81 + " Zelvane: You could not be unsubscribed from the list (" + plainListAddress(list) +
           ") because you are not a member of this list.\n\n" + "\n" +
           " Please check the To address of a message that was sent to you by the list and send the unsubscribe "
           "request\n" +
           " from this account.\n" + kRule81;
  // The list's own unsubscribe error notice when it names one, else the
  // unsubscription notice's name with "ERROR-" before it.
  if (list.RemovalMessageFileStatus == 1)
    n.customFile = text(FieldText(list.RemovalMessageFile));
  else if (list.UnsubscribeMessageFileStatus == 1)
    n.customFile = "ERROR-" + text(FieldText(list.UnsubscribeMessageFile));
  return queueNotice(record, list, n);
}

int SendPostingDeniedNotice(const MessageContext& record, const ListRecord& list) {
  Notice n;
  n.subject = "Subject: [" + listName(list) + "] List Posting Error Notification\n";
  n.debugFormat = "[%s] Notifying sender (%s) of Posting Access Denied (%s)\n";
  n.body = "\n\n" + kRule81 + " Zelvane: You are not permitted to post to the list (" + plainListAddress(list) +
           ").\n\n" + "\n" +
           " This list may be password protected, or you may need to have previously subscribed to\n" +
           " the list in order to post to it.\n" + (list.SubScriptionMode == 1 ? kNoSubscribe : "") + kRule81;
  return queueNotice(record, list, n);
}

int SendHelpNotice(const MessageContext& record, const ListRecord& list) {
  Notice n;
  n.subject = "Subject: [" + listName(list) + "] List Help Notification\n";
  n.debugFormat = "[%s] Notifying sender (%s) of Posting Help (%s)\n";
  n.body = "\n\n" + kRule81 + " Zelvane: You have requested help in posting to the list (" + plainListAddress(list) +
           ").\n\n" + "\n" + " You can specify list commands in the subject of mail messages you send to the list.\n" +
           "\n" + " This list supports the following commands:\n" +
           " help?         This command sends a list command help message back to the user.\n" +
           (list.SubScriptionMode == 1
                ? std::string(kNoSubscribe)
                : std::string(" subscribe     This command subscribes your mail address to the list.\n"
                              " unsubscribe   This command unsubscribes your mail address from the list.\n")) +
           "\n" +
           " Some lists may be password protected. To post to these lists you must have been sent the password by "
           "the list owner or moderator.\n" +
           " You should send the password encapsulated between square braces and a colon in the subject line. "
           "Example: [:password:].\n" +
           kRule81;
  return queueNotice(record, list, n);
}

int SendListDisabledNotice(const MessageContext& record, const ListRecord& list) {
  Notice n;
  n.counted = false;
  n.subject = "Subject: [" + listName(list) + "] List Help Notification\n";
  n.debugFormat = "[%s] Notifying sender (%s) of disabled list (%s)\n";
  n.body = "\n\n" + kRule81 + " Zelvane: The list (" + plainListAddress(list) +
           ") has been disabled by the administrator.\n\n" + "\n" +
           " Your attempt to post to this list has been rejected.\n" + kRule81;
  return queueNotice(record, list, n);
}

int SubscribeSender(const MessageContext& record, const ListRecord& list, bool* queued) {
  *queued = true;
  // Without an answer the request waits: nobody is told a thing that did not happen.
  if (!ListProviderLoaded() || !ListMemberExportBound("ListMemberAdd")) {
    *queued = false;
    return -1;
  }
  ListMemberRecord member = memberOf(record, list, 0);
  // Already a member in the other form of the address: not added twice.
  const int known = IsListMember(list, std::string(FieldText(record.Sender)));
  const int result = known < 0 ? -1 : known == 1 ? 0 : ListMemberAdd(member);
  if (result < 0) {
    *queued = false;
    return -1;
  }
  if (result == 1) {
    std::printf("%s was subscribed to list %s\n", FieldText(record.Sender).data(), listName(list).c_str());
    std::fflush(stdout);
  }
  if (SendSubscriptionNotice(record, list) < 0) *queued = false;
  return result;
}

int UnsubscribeSender(const MessageContext& record, const ListRecord& list, bool* queued) {
  *queued = true;
  if (!ListProviderLoaded() || !ListMemberExportBound("ListMemberRemove")) {
    *queued = false;
    return -1;
  }
  // The member goes in whichever form it is stored.
  int result = 0;
  for (const std::string& form : MemberAddressForms(std::string(FieldText(record.Sender)))) {
    ListMemberRecord member = memberOf(record, list, -1);
    SetFieldText(member.Address, form);
    const int removed = ListMemberRemove(member);
    if (removed < 0) {
      *queued = false;
      return -1;
    }
    if (removed == 1) result = 1;
  }
  if (result == 1) {
    std::printf("%s was unsubscribed from list %s\n", FieldText(record.Sender).data(), listName(list).c_str());
    std::fflush(stdout);
  }
  const int sent = result == 1 ? SendRemovalNotice(record, list) : SendNotMemberNotice(record, list);
  if (sent < 0) *queued = false;
  return result;
}

}  // namespace zv::lsc
