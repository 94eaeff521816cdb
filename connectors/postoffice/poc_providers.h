// The provider libraries the connector loads at start from the application
// directory and keeps until stop: ZVAIPO (postoffices, mailboxes, groups),
// ZVAISM (SMTP domains) and ZVAIAM (address maps). Their exports are looked
// up by name at each call. A call that gets no answer from the store (a
// library or export that is missing, a front without its backend, a table
// that cannot be read) returns -1, and LastProviderFailure() of the thread
// says why: the delivery keeps the item then, never reading it as "not
// found".
#pragma once

#include <string>

#include "providers/interfaces/address_map/address_map_records.h"
#include "providers/interfaces/po_records.h"
#include "providers/interfaces/smtp/smtp_records.h"

namespace zv::poc {

// Loads the three and prints what it loaded on the console. 1 when every
// one was loaded with its backend; 0 otherwise, with why in failure.
int LoadConnectorProviders(std::string* failure = nullptr);
void FreeConnectorProviders();

bool PostofficeProviderLoaded();
bool SMTPProviderLoaded();
// Both group member finds can be bound.
bool GroupMemberFindBound();

// 1 found, 0 not found, -1 no answer (LastProviderFailure()).
int PostofficeGet(PostofficeRecord& record);
int MailboxGet(MailboxRecord& record);
int GroupGet(GroupRecord& record);
int GroupMemberFindFirst(GroupMemberRecord& record);
int GroupMemberFindNext(GroupMemberRecord& record);
int SMTPDomainGet(SMTPDomainRecord& record);
int AddressMapGet(AddressMapRecord& record);
// Why this thread's last call that returned -1 got no answer.
std::string LastProviderFailure();

}  // namespace zv::poc
