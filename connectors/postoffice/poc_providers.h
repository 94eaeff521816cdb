// The provider libraries the connector loads at start from the application
// directory and keeps until stop: ZVAIPO (postoffices, mailboxes, groups),
// ZVAISM (SMTP domains) and ZVAIAM (address maps). Their exports are looked
// up by name at each call; a library or export that is missing makes the call
// return 0, which the delivery reads as "not found".
#pragma once

#include "providers/interfaces/address_map/address_map_records.h"
#include "providers/interfaces/po_records.h"
#include "providers/interfaces/smtp/smtp_records.h"

namespace zv::postoffice {

// Loads the three and prints what it loaded on the console. 1.
int LoadConnectorProviders();
void FreeConnectorProviders();

bool PostofficeProviderLoaded();
bool SMTPProviderLoaded();
// Both group member finds can be bound.
bool GroupMemberFindBound();

int PostofficeGet(PostofficeRecord& record);
int MailboxGet(MailboxRecord& record);
int GroupGet(GroupRecord& record);
int GroupMemberFindFirst(GroupMemberRecord& record);
int GroupMemberFindNext(GroupMemberRecord& record);
int SMTPDomainGet(SMTPDomainRecord& record);
int AddressMapGet(AddressMapRecord& record);

}  // namespace zv::postoffice
