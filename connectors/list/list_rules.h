// What a message sent to a list is (ClassifyListMessage) and the two
// actions that carry a posting on: publication to the members in blocks of
// `Maximum Inbound Recipients` and the forward to the moderator. Every
// inbound item is written message first, then its command file whole, so
// the transfer agent never takes half an item.
#pragma once

#include <string>
#include <vector>

#include "common/settings/setting.h"
#include "connectors/queue/message_context.h"
#include "providers/interfaces/lists/list_records.h"

namespace zv::lsc {

enum ListMessageKind {
  kNothing = 0,
  kSubscribe = 1,
  kUnsubscribe = 2,
  kPublish = 3,
  kForward = 4,
  kBadMail = 5,
  kPostingDenied = 6,
  kPasswordDenied = 7,
  kHelp = 8,
  kListDisabled = 9,
  kConfirmationRequest = 10,
  // The list backend gave no answer: the item waits for a later try.
  kTryLater = 11,
};

int ClassifyListMessage(const MessageContext& record, const ListRecord& list);
int IsSystemSender(const std::string& sender);
// The text between the first "[:" and the first ":]" of a subject line.
int GetSubjectPassword(const std::string& subject, std::string& password);
// A member may be stored as "a@b" or as "[SMTP:a@b]": either form of the
// address finds it. 1 member, 0 not, -1 no answer from the backend.
int IsListMember(const ListRecord& list, const std::string& address);
// The address as given and its other form ("a@b" for "[SMTP:a@b]" and the
// other way round; nothing more for other connector addresses).
std::vector<std::string> MemberAddressForms(const std::string& address);
// True for a plain address (local@domain, bare or as [SMTP:...]) that may
// become a list member.
bool IsPlainMemberAddress(const std::string& address);
// Whether two member addresses name the same member, whatever their forms
// (letter case aside).
bool SameMemberAddress(const std::string& a, const std::string& b);
// Whether a confirmation code answers the request sent to the sender
// (letter case aside).
int CheckReferenceCode(const ListRecord& list, const std::string& sender, const std::string& code);

// 1 when every inbound item was written; -1 when the members could not be
// read (no backend, no answer) or an item could not be written whole (the
// outgoing item must stay).
int PublishToMembers(MessageContext& record, const ListRecord& list);
int ForwardToModerator(MessageContext& record, const ListRecord& list);

// Rewrites <root>/LS/<queue>/Messages/<id> in place (a new file renamed
// over it); the message stays as it was when the rewrite cannot be made. 1
// rewritten, 0 not.
int RewriteListMessage(const MessageContext& record, const char* queue, const ListRecord& list,
                       const std::string& member);
// The same, with the poster named by Reply-To given apart from the record.
int RewriteListMessageAs(const MessageContext& record, const char* queue, const ListRecord& list,
                         const std::string& member, const std::string& poster);
// The same rewrite on a message's text; member "" for a copy to several.
std::string RewriteListText(const std::string& message, const std::string& sender, const ListRecord& list,
                            const std::string& member = "");

// The text after the first ":" without its last character; a text without
// ":" stays as it is.
std::string StripConnectorAddress(const std::string& address);

// The counters of this run, written under CONNECTORS\LS while `Update
// Statistics` is nonzero.
void CountInboundDelivery();
void CountOutboundDelivery();
void CountOutboundAttempt();
// A counter of the connector (CONNECTORS\LS or its Counters subkey).
void SetCounter(const zv::settings::Setting& counter, uint32_t value);

}  // namespace zv::lsc
