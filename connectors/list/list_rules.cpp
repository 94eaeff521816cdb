// Classification and publication of the messages sent to a list.
#include "connectors/list/list_rules.h"

#include <sys/stat.h>

#include <cstring>

#include <atomic>
#include <fstream>
#include <memory>
#include <mutex>

#include "common/ascii.h"
#include "common/item_names.h"
#include "common/mime_header.h"
#include "connectors/list/list_annotations.h"
#include "connectors/list/ls_logs.h"
#include "connectors/list/ls_provider.h"
#include "connectors/list/ls_settings.h"
#include "connectors/queue/command_files.h"
#include "platform/paths.h"
#include "services/runtime/statistics.h"

using namespace zv::runtime;

namespace zv::lsc {
namespace {

using zv::ascii::findNoCase;
using zv::ascii::startsWithNoCase;
using zv::queue::FieldText;
using zv::queue::SetFieldText;

// Totals of this process, each starting at zero. They are raised by count(), which hands the new
// value on to SetCounter.
std::atomic<uint32_t> g_inbound{0}, g_outbound{0}, g_attempts{0};

std::string id(const MessageContext& record) { return std::string(FieldText(record.MessageID)); }

// Either form of the moderator's address matches, through SameMemberAddress. An empty moderator
// field matches nobody; without that test an empty sender would pass as the moderator.
bool isModerator(const ListRecord& list, const std::string& sender) {
  const std::string moderator(FieldText(list.ModeratorAddress));
  return !moderator.empty() && SameMemberAddress(sender, moderator);
}

// The moderator as headers name it.
std::string moderatorText(const ListRecord& list) {
  const std::string moderator(FieldText(list.ModeratorAddress));
  // An address under nine characters counts as no moderator, the same limit PublishToMembers uses
  // when it picks the sender.
  return moderator.size() < 9 ? std::string("Postmaster") : StripConnectorAddress(moderator);
}

// The subject line of a header (continuations joined), "" when there is none.
bool readSubjectLine(const std::string& path, std::string& subject) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  bool inSubject = false;
  while (std::getline(in, line)) {
    // Only the header is read. getline has removed the LF, so the blank line after the header is
    // empty or starts with CR; past this test line[0] exists.
    if (line.empty() || line[0] == '\r') break;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (startsWithNoCase(line, "Subject: ")) {
      // The "Subject: " prefix stays in the result, and the callers match against it. When a
      // header has several such lines, the last one wins.
      subject = line;
      inSubject = true;
    } else if (inSubject && (line[0] == ' ' || line[0] == '\t')) {
      // The first blank of a continuation is dropped. A continuation that would bring the subject
      // to 2048 characters or more is left out whole.
      if (subject.size() + line.size() - 1 < 2048) subject += line.substr(1);
    } else {
      inSubject = false;
    }
  }
  // A header without a subject is still a success, with subject left as the caller passed it;
  // false means the file could not be opened.
  return true;
}

// Cuts "[:...:]" out of a line when both markers stand in that order.
std::string cutPassword(const std::string& line) {
  // "Subject: [:abc:] Hi" becomes "Subject:  Hi": the markers go with the password, the blanks on
  // both sides stay.
  const size_t open = line.find("[:");
  const size_t close = line.find(":]");
  if (open == std::string::npos || close == std::string::npos || open > close) return line;
  return line.substr(0, open) + line.substr(close + 2);
}

// Expects a line that begins with the nine characters "Subject: ", which RewriteListText has
// checked. In PostingMode 2 the posting password is cut out first, so that members do not receive
// it.
std::string subjectLine(const std::string& line, const ListRecord& list) {
  const std::string subject = list.PostingMode == 2 ? cutPassword(line) : line;
  const std::string rest = subject.size() > 9 ? subject.substr(9) : std::string();
  if (list.SubjectPrefixStatus == 1) return subject;
  if (list.SubjectPrefixStatus == 2) {
    const std::string prefix(FieldText(list.SubjectPrefix));
    // A subject that already holds the prefix is kept, so replies do not collect one prefix after
    // another. An empty prefix is found in any subject and therefore adds nothing.
    if (subject.find(prefix) != std::string::npos) return subject;
    return "Subject: " + prefix + " " + rest;
  }
  const std::string tag = "[" + std::string(FieldText(list.ListName)) + "]";
  if (subject.find(tag) != std::string::npos) return subject;
  // For a list named News, "Subject: Hi" becomes "Subject: [News] Hi", while "Subject: Re: [News]
  // Hi" has already returned unchanged.
  return "Subject: " + tag + " " + rest;
}

// Mode 1 sends replies to the poster, mode 2 to the moderator, and any other value to the list
// itself.
std::string replyTo(const ListRecord& list, const std::string& sender) {
  if (list.ReplyToMode == 1) return StripConnectorAddress(sender);
  if (list.ReplyToMode == 2) return moderatorText(list);
  return StripConnectorAddress(std::string(FieldText(list.ListAddress)));
}

// Writes one inbound item: the message (flushed) first, then the command
// file whole. False when either could not be made; nothing half-written stays.
bool writeInboundItem(const std::string& source, const MessageContext& item, const std::string* content = nullptr) {
  // The item's MessageID names the new file. When content is given it is written and source is not
  // read; otherwise source is copied as it stands.
  const std::string messages = QueueMessagesFolder("Inbound");
  if (messages.empty() || QueueFolder("Inbound").empty()) return false;
  const std::string target = zv::path::join(messages, id(item));
  const bool written = content ? zv::path::writeFileAtomic(target, *content) : zv::path::copyFile(source, target);
  if (!written) {
    WriteDebugLogFormat(kDebugLog, "[%s] Error (%ld) - Could not copy the message into the inbound queue.\n",
                        id(item).c_str(), static_cast<long>(zv::path::lastError()));
    return false;
  }
  if (zv::queue::WriteInboundCommandFile(Settings().ConnectorRoot, item) != 1) {
    // Without its command file the message would be left behind with nothing referring to it, so
    // it is taken away again.
    zv::path::removeFile(target);
    WriteDebugLogFormat(kDebugLog, "[%s] Error - Could not write the inbound command file.\n", id(item).c_str());
    return false;
  }
  return true;
}

}  // namespace

// Saves one counter under its settings key, and does nothing while statistics are switched off. A
// result of 0 from SetStatisticCounter is treated as the failure.
void SetCounter(const zv::settings::Setting& counter, uint32_t value) {
  if (Settings().UpdateStatistics == 0) return;
  const std::string key = zv::settings::keyOf(counter);
  if (SetStatisticCounter(key.c_str(), std::string(counter.name).c_str(), value) != 0) return;
  static std::once_flag told;
  // The failure is logged once per process, for whichever counter fails first; later failures of
  // this or another counter stay silent.
  std::call_once(told, [&key] {
    WriteDebugLogFormat(kDebugLog,
                        "ZV-IXXXX: Unable to save queue statistics for service. The service account may not have "
                        "permission to write to the registry path %s.\n",
                        key.c_str());
  });
}

namespace {

// Counted and written under one lock, so that threads counting at once never
// leave an older value as the last one written.
std::mutex g_countLock;

void count(const zv::settings::Setting& setting, std::atomic<uint32_t>& counter) {
  std::lock_guard<std::mutex> guard(g_countLock);
  // The total rises even while statistics are off, because the increment is done before SetCounter
  // looks at the setting.
  SetCounter(setting, ++counter);
}

}  // namespace

void CountInboundDelivery() { count(ls::InboundDeliveryCount, g_inbound); }
void CountOutboundDelivery() { count(ls::OutboundDeliveryCount, g_outbound); }
void CountOutboundAttempt() { count(ls::OutboundDeliveryAttempts, g_attempts); }

std::string StripConnectorAddress(const std::string& address) {
  const size_t colon = address.find(':');
  if (colon == std::string::npos) return address;
  std::string plain = address.substr(colon + 1);
  if (!plain.empty()) plain.pop_back();
  return plain;
}

// True for the configured bad mail sender, plain or in [SMTP:...] form, and for a Postmaster
// address of any domain. An empty setting is skipped, as it would otherwise match an empty sender.
int IsSystemSender(const std::string& sender) {
  const std::string& system = Settings().BadMailSender;
  if (!system.empty() &&
      (zv::path::equalNoCase(sender, system) || zv::path::equalNoCase(sender, "[SMTP:" + system + "]")))
    return 1;
  return startsWithNoCase(sender, "[SMTP:Postmaster@") || startsWithNoCase(sender, "Postmaster@") ? 1 : 0;
}

int GetSubjectPassword(const std::string& subject, std::string& password) {
  const size_t open = subject.find("[:");
  const size_t close = subject.find(":]");
  if (open == std::string::npos || close == std::string::npos || open > close) return 0;
  // In "[:abc:]" open is 0 and close is 5, so three characters from position 2 are taken: "abc".
  // On a result of 0 password is left untouched.
  password = subject.substr(open + 2, close - open - 2);
  return 1;
}

std::vector<std::string> MemberAddressForms(const std::string& address) {
  std::vector<std::string> forms{address};
  if (zv::ascii::startsWithNoCase(address, "[SMTP:") && address.size() > 7 && address.back() == ']')
    forms.push_back(address.substr(6, address.size() - 7));
  else if (!address.empty() && address.find_first_of("[]:") == std::string::npos &&
           address.find('@') != std::string::npos)
    forms.push_back("[SMTP:" + address + "]");
  return forms;
}

// Just one [SMTP:...] layer is taken off. Whatever brackets remain fail the character test below,
// which is how a nested address is refused.
bool IsPlainMemberAddress(const std::string& address) {
  std::string plain = address;
  if (zv::ascii::startsWithNoCase(plain, "[SMTP:") && plain.size() > 7 && plain.back() == ']')
    plain = plain.substr(6, plain.size() - 7);
  // There must be exactly one @, with text on both sides of it.
  const size_t at = plain.find('@');
  if (at == std::string::npos || at == 0 || at + 1 == plain.size() || plain.find('@', at + 1) != std::string::npos)
    return false;
  // The unsigned type keeps bytes from 0x80 up from turning negative and passing as control
  // characters; the test on 0x7f refuses them. A zero byte is caught by the first test, before
  // strchr could match its own terminator.
  for (unsigned char c : plain)
    if (c <= ' ' || c >= 0x7f || std::strchr("[]:<>()\",;\\", c) != nullptr) return false;
  return true;
}

// Expanding one side is enough, since each form leads to the other: "x@y" matches "[smtp:X@Y]"
// through its second form.
bool SameMemberAddress(const std::string& a, const std::string& b) {
  for (const std::string& form : MemberAddressForms(a))
    if (zv::path::equalNoCase(form, b)) return true;
  return false;
}

// Asks the backend for each form of the address until one is found. 0 means that no form was
// found.
int IsListMember(const ListRecord& list, const std::string& address) {
  int result = 0;
  for (const std::string& form : MemberAddressForms(address)) {
    ListMemberRecord member{};
    SetFieldText(member.Address, form);
    SetFieldText(member.AccountName, FieldText(list.AccountName));
    SetFieldText(member.ListName, FieldText(list.ListName));
    result = ListMemberGet(member);
    // A negative result is no answer and is handed up at once, so that callers can tell it from
    // "not a member".
    if (result == 1 || result < 0) return result;
  }
  return result;
}

// Decides what is to be done with a message and changes nothing itself. The order of the tests
// matters: system senders, disabled list, subject commands, and only then the posting rules.
int ClassifyListMessage(const MessageContext& record, const ListRecord& list) {
  const std::string sender(FieldText(record.Sender));
  const bool moderated = list.ListType == 1;
  // Tested before the commands, so that an automatic message from a postmaster address cannot
  // subscribe itself or be published directly.
  if (IsSystemSender(sender)) return moderated ? kForward : kBadMail;
  // A disabled list refuses commands as well as postings, unsubscribing included.
  if (list.Status == 0) return kListDisabled;
  const std::string path = zv::path::join(QueueMessagesFolder("Outgoing"), id(record));
  std::string subject;
  if (!readSubjectLine(path, subject)) {
    // A message that is there but cannot be read now waits; one that is gone has nothing to post.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? kTryLater : kNothing;
  }

  // Only the start of the subject is compared: more words may follow, but "Subject: Re: subscribe"
  // is not a command.
  if (startsWithNoCase(subject, "Subject: subscribe")) {
    // Only a plain address becomes a member, never one such as
    // [SMTP:[SMTP:z@z]] that no delivery could use.
    if (list.SubScriptionMode == 1 || list.SubScriptionMode == 2 || !IsPlainMemberAddress(sender))
      return kPostingDenied;
    return list.SubScriptionMode == 3 ? kConfirmationRequest : kSubscribe;
  }
  if (list.SubScriptionMode == 3) {
    const std::string confirmation = "[" + std::string(FieldText(list.ListName)) + "] List Subscription Confirmation";
    // Searched for anywhere in the subject, because a reply usually puts "Re: " before the text
    // SendConfirmationRequest wrote.
    if (findNoCase(subject, confirmation) != std::string::npos) {
      const std::string marker = "] List Subscription Confirmation [";
      const size_t start = subject.find(marker);
      const size_t end = start == std::string::npos ? start : subject.find(']', start + marker.size());
      if (end != std::string::npos) {
        // From "Subject: Re: [News] List Subscription Confirmation [QUJD]" this takes "QUJD".
        // Base64 has no square bracket, so the next one ends the code.
        const std::string code = subject.substr(start + marker.size(), end - start - marker.size());
        // The expected code is computed again from this message's sender, so nothing is stored
        // between request and reply, and the reply must come from the address that asked.
        if (IsPlainMemberAddress(sender) && CheckReferenceCode(list, sender, code)) return kSubscribe;
      }
      // A reply with a missing or wrong code stops here, so it is not posted to the list as an
      // ordinary message.
      return kPostingDenied;
    }
  }
  // SubScriptionMode is not consulted: members can leave a list that takes no subscriptions.
  if (startsWithNoCase(subject, "Subject: unsubscribe")) return kUnsubscribe;
  // Where the list has no help file switched on, a subject starting with "help" goes on as an
  // ordinary posting.
  if (startsWithNoCase(subject, "Subject: help") && list.HelpMessageFileStatus == 1) return kHelp;

  const bool fromModerator = isModerator(list, sender);
  // In every mode a moderated list publishes directly just what its moderator sends; other
  // postings are forwarded to the moderator or refused.
  switch (list.PostingMode) {
    case 1:
      return !moderated || fromModerator ? kPublish : kForward;
    case 2: {
      std::string password;
      // The moderator needs the password too. Letter case does not count, and on a moderated list
      // a missing or wrong password leads to the moderator instead of a refusal.
      if (!GetSubjectPassword(subject, password) ||
          !zv::path::equalNoCase(password, std::string(FieldText(list.Password))))
        return moderated ? kForward : kPasswordDenied;
      return !moderated || fromModerator ? kPublish : kForward;
    }
    case 5:
      // AuthenticationStatus matters only on an unmoderated list; on a moderated one the moderator
      // decides.
      if (!moderated) return record.AuthenticationStatus == 1 ? kPublish : kPostingDenied;
      return fromModerator ? kPublish : kForward;
    default: {
      // Tested before the membership lookup, so a moderator can post without being a member and
      // while the backend gives no answer.
      if (fromModerator) return kPublish;
      const int member = IsListMember(list, sender);
      // No answer is no "not a member": the posting waits.
      if (member < 0) return kTryLater;
      if (member == 1) return moderated ? kForward : kPublish;
      return kPostingDenied;
    }
  }
}

// Copies the header line by line, replacing the fields the list controls, adds those that were
// absent at the blank line, then appends the body, annotated where the list asks for it. sender is
// the poster; member is empty for a text shared by all recipients.
std::string RewriteListText(const std::string& message, const std::string& sender, const ListRecord& list,
                            const std::string& member) {
  const std::string& precedence = Settings().Precedence;
  const std::string moderator = moderatorText(list);
  std::string out;
  out.reserve(message.size() + 256);
  bool subject = false, precedenceSeen = false, replySeen = false, senderSeen = false;
  bool multipart = false;
  std::string contentType, boundary;
  size_t at = 0;
  while (at < message.size()) {
    size_t end = message.find('\n', at);
    // end points past the LF, so whole holds at least one character and whole[0] can be read.
    end = end == std::string::npos ? message.size() : end + 1;
    const std::string whole = message.substr(at, end - at);
    if (whole[0] == '\r' || whole[0] == '\n') {
      // The end of the header: what it lacked comes before it.
      if (!subject) out += "Subject: [" + std::string(FieldText(list.ListName)) + "] (No Subject)\r\n";
      if (!precedenceSeen && !precedence.empty()) out += "Precedence: " + precedence + "\r\n";
      if (!replySeen) out += "Reply-To: " + replyTo(list, sender) + "\r\n";
      if (!senderSeen) out += "Sender: " + moderator + "\r\n";
      out += whole;
      const std::string body = message.substr(end);
      if (list.HeaderAnnotationStatus != 0 || list.FooterAnnotationStatus != 0)
        out += AnnotateBody(body, list, member, contentType, multipart, boundary);
      else
        out += body;
      return out;
    }
    std::string line = whole;
    std::string ending;
    // Takes the line ending off but keeps it in its order, so that a rewritten subject ends as the
    // original did.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
      ending.insert(ending.begin(), line.back());
      line.pop_back();
    }
    // The body's structure, for the annotations.
    if (line.rfind("Content-Type: ", 0) == 0) {
      contentType = zv::mime::TypeThroughSemicolon(std::string_view(line).substr(14));
      if (line.rfind("Content-Type: multipart", 0) == 0) multipart = true;
    }
    // Tried on each header line once multipart is known, since the boundary parameter often stands
    // on a continuation line.
    if (multipart) zv::mime::ReadParameter(line, "boundary", zv::mime::kFirstQuotedInLine, boundary);
    if (startsWithNoCase(line, "Subject: ")) {
      subject = true;
      out += subjectLine(line, list) + ending;
    } else if (!precedence.empty() && line.rfind("Precedence: ", 0) == 0) {
      precedenceSeen = true;
      out += "Precedence: " + precedence + "\r\n";
    } else if (line.rfind("Reply-To: ", 0) == 0) {
      replySeen = true;
      out += "Reply-To: " + replyTo(list, sender) + "\r\n";
    } else if (line.rfind("Sender: ", 0) == 0) {
      senderSeen = true;
      out += "Sender: " + moderator + "\r\n";
    } else {
      out += whole;
    }
    at = end;
  }
  // A message that ends inside its header gets nothing added.
  return out;
}

int RewriteListMessage(const MessageContext& record, const char* queue, const ListRecord& list,
                       const std::string& member) {
  return RewriteListMessageAs(record, queue, list, member, std::string(FieldText(record.Sender)));
}

// poster is the address Reply-To names in mode 1; it is passed separately so that it can differ
// from the Sender of record. A result of 0 means the file is as it was.
int RewriteListMessageAs(const MessageContext& record, const char* queue, const ListRecord& list,
                         const std::string& member, const std::string& poster) {
  const std::string path = zv::path::join(QueueMessagesFolder(queue), id(record));
  std::string message;
  if (!zv::path::readFile(path, message)) return 0;
  const std::string rewritten = RewriteListText(message, poster, list, member);
  // The new text replaces the old whole, or not at all.
  if (!zv::path::writeFileAtomic(path, rewritten)) {
    WriteDebugLogFormat(kDebugLog, "[%s] Error (%ld) - Could not rewrite the message; it is sent as it was.\n",
                        id(record).c_str(), static_cast<long>(zv::path::lastError()));
    return 0;
  }
  return 1;
}

// Returns 1 when each item was queued or the list has no members, and -1 when the backend gave no
// answer or an item could not be written.
int PublishToMembers(MessageContext& record, const ListRecord& list) {
  const bool personalised = ListNeedsPersonalisation(list) == 1;
  // A text shared by all members is rewritten once, in the outgoing file itself, and then copied
  // for each block. Personalised texts are made in dispatch instead, from the unchanged file.
  if (!personalised) RewriteListMessage(record, "Outgoing", list, "");
  auto work = std::make_unique<MessageContext>(record);
  // The copy still carries the recipients of the outgoing item; they must go, or the posting would
  // be addressed to them again.
  SetFieldText(work->Recipients, "");
  work->RecipientCount = 0;
  const std::string moderator(FieldText(list.ModeratorAddress));
  if (list.FromAddressMode == 1)
    SetFieldText(work->Sender, FieldText(list.ListAddress));
  else if (moderator.size() >= 9)
    SetFieldText(work->Sender, moderator);
  else
    SetFieldText(work->Sender, "[SMTP:<POSTMASTER>]");
  const std::string source = zv::path::join(QueueMessagesFolder("Outgoing"), id(record));
  WriteDebugLogFormat(kDebugLog, "[%s] Processing Message for List (%s)\n", id(record).c_str(),
                      FieldText(list.ListName).data());
  if (!ListProviderLoaded() || !MemberFindBound()) return -1;

  const int32_t limit = static_cast<int32_t>(Settings().MaximumInboundRecipients);
  bool complete = true;
  std::string sourceText;
  // Taken from record, because the Sender of work has been replaced by the list address or the
  // moderator.
  const std::string poster(FieldText(record.Sender));
  if (personalised && !zv::path::readFile(source, sourceText)) {
    WriteDebugLogFormat(kDebugLog, "[%s] Error (%ld) - Could not read the message.\n", id(record).c_str(),
                        static_cast<long>(zv::path::lastError()));
    return -1;
  }
  // Queues the recipients gathered in work as one item under a new name, then empties them for the
  // next block. A failed write only clears complete, so the remaining members are still served.
  auto dispatch = [&](bool announce, const std::string& member) {
    char name[64] = "";
    NewMessageFileName(name);
    SetFieldText(work->MessageID, name);
    SetFieldText(work->Status, "UnDelivered");
    SetFieldText(work->Server, "");
    if (announce) WriteDebugLogFormat(kDebugLog, "[%s] Dispatching List Block as (%s)\n", id(record).c_str(), name);
    // A copy for one member is that member's rewrite of the posting, Reply-To still naming the poster.
    std::string personalCopy;
    if (!member.empty()) personalCopy = RewriteListText(sourceText, poster, list, member);
    if (writeInboundItem(source, *work, member.empty() ? nullptr : &personalCopy))
      CountInboundDelivery();
    else
      complete = false;
    SetFieldText(work->Recipients, "");
    work->RecipientCount = 0;
  };

  ListMemberRecord query{};
  SetFieldText(query.AccountName, FieldText(list.AccountName));
  SetFieldText(query.ListName, FieldText(list.ListName));
  ListMemberRecord member = query;
  const int first = ListMemberFindFirst(member);
  if (first < 0) return -1;
  // A list without members is finished, not failed.
  if (first != 1) {
    WriteDebugLogFormat(kDebugLog, "[%s] Could not locate any list members in %s.\n", id(record).c_str(),
                        FieldText(list.ListAddress).data());
    return 1;
  }
  for (bool more = true; more;) {
    const std::string address(FieldText(member.Address));
    const int added = zv::queue::AddRecipient(*work, address, limit);
    // Each personalised item carries one address, as its text is made for that member.
    if (personalised) {
      if (added == zv::queue::kRecipientsFull) zv::queue::AddRecipient(*work, address, limit);
      dispatch(true, address);
    } else if (added == zv::queue::kRecipientsFull) {
      dispatch(true, "");
      zv::queue::AddRecipient(*work, address, limit);
    }
    WriteDebugLogFormat(kDebugLog, "[%s] Addressing message to list member (%s)\n", id(record).c_str(),
                        address.c_str());
    // The find call leaves the member it found in this record, so the account and list names are
    // set afresh before the next one is asked for.
    member = query;
    const int next = ListMemberFindNext(member);
    if (next < 0) return -1;
    more = next == 1;
  }
  // Sends the last, partly filled block. After a personalised run it is empty, since dispatch has
  // cleared it.
  if (work->RecipientCount >= 1 && work->Recipients[0]) dispatch(false, "");
  return complete ? 1 : -1;
}

// Queues an unaltered copy of the posting with the moderator as its one recipient. It keeps the
// MessageID and Sender of the outgoing item, so the moderator sees who posted; -1 means nothing
// was queued.
int ForwardToModerator(MessageContext& record, const ListRecord& list) {
  auto work = std::make_unique<MessageContext>(record);
  SetFieldText(work->Recipients, FieldText(list.ModeratorAddress));
  work->RecipientCount = 1;
  SetFieldText(work->Status, "UnDelivered");
  SetFieldText(work->Server, "");
  const std::string source = zv::path::join(QueueMessagesFolder("Outgoing"), id(record));
  if (!writeInboundItem(source, *work)) return -1;
  WriteDebugLogFormat(kDebugLog, "[%s] Forwarding message to moderator (%s).\n", id(record).c_str(),
                      FieldText(list.ModeratorAddress).data());
  CountInboundDelivery();
  return 1;
}

}  // namespace zv::lsc
