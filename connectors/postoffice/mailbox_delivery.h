// Filing one queued message into one mailbox: the mailbox record, the
// auto-response, redirection, the quota with its notices and the overflow
// mailbox, the postoffice and mailbox rules, the Return-Path header, the copy
// into Inbox or Junk E-mail (through the store, whole or not at all), the
// drop event, the spam action, the new-message marker, the folder's change
// mark and the notification of live sessions.
#pragma once

#include <string>

#include "connectors/filterengine/criteria.h"
#include "connectors/queue/message_context.h"
#include "providers/interfaces/po_records.h"

namespace zv::poc {

struct HeaderScan {
  bool junk = false;
  bool automatic = false;
  bool fromPostmaster = false;
  int spamLevel = 0;  // 1 High, 2 Medium, 3 Low, 0 none
};

// 1 finished (delivered, redirected, bounced, filtered), 0 the message can
// never be filed (it went to bad mail), -1 the recipient stays in the queue
// for a later try: a provider gave no answer, a copy or notice could not be
// written (kept_reason.h says why).
int DeliverToMailbox(MessageContext& record, const std::string& postoffice, const std::string& mailbox,
                     const std::string& recipient);

HeaderScan ScanMessageHeaders(const MessageContext& record, const std::string& messagePath);
int SendAutoResponse(MessageContext& record, const HeaderScan& scan, const MailboxRecord& mailbox);
int RedirectMessage(MessageContext& record, const MailboxRecord& mailbox, const HeaderScan& scan,
                    const std::string& recipient);
int RunDropEvent(const MailboxRecord& mailbox, const HeaderScan& scan, const MessageContext& record);
int ApplySpamAction(const MailboxRecord& mailbox, const HeaderScan& scan, MessageContext& record);
// A message file filed into a folder of the mailbox by the filter engine's
// copies or a notice: entered in the folder's index at once
// (store/api/delivery.h IndexFiledMessage) for the change "ADD".
void MarkFolderDirty(const std::string& postoffice, const std::string& mailbox, const std::string& folder,
                     const std::string& change, const std::string& itemName);
// The same for a delivery, which also counts as new mail of the mailbox
// (countDelivery: the mailbox's delivered counter).
void AnnounceDelivery(const std::string& postoffice, const std::string& mailbox, const std::string& folder,
                      const std::string& itemName, bool countDelivery);
void NotifyMailboxSessions(const MessageContext& record);

// The mailbox's reply address as a ConnectorAddress.
std::string GetReplyAddress(const std::string& postoffice, const std::string& mailbox);
// The text between "[SMTP:" and "]", or "" when there is none.
std::string SMTPAddressOf(const std::string& connectorAddress);
// The engine's host switches as the connector sets them.
const zv::filters::EngineHostSettings& ConnectorEngineHost();

// Folders of a mailbox under the connector's mail root.
std::string MailboxDirectory(const std::string& postoffice, const std::string& mailbox);
std::string MailboxFolder(const std::string& postoffice, const std::string& mailbox, const std::string& folder);

}  // namespace zv::poc
