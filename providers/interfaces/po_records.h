// Records of the postoffice provider: postoffices, mailboxes, distribution
// groups and group members. Byte-exact: the same bytes go to the backend and
// over the remote-administration wire.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct PostofficeRecord {
  char Name[128];
  int32_t Status;
  char Account[128];
};

struct MailboxRecord {
  char Postoffice[128];
  char Mailbox[64];
  char RedirectAddress[512];
  int32_t RedirectStatus;
  int32_t Status;
  int32_t SizeLimit;  // KB; -1 no limit
  int32_t Size;       // KB; -2 on the way in: don't work it out when unlimited
};

struct GroupRecord {
  char RecipientAddress[1024];
  char Postoffice[128];
  char GroupName[128];
  char GroupFile[128];
  int32_t GroupStatus;
};

struct GroupMemberRecord {
  char Address[256];
  char Postoffice[128];
  char Mailbox[128];  // the group's name
};

}  // extern "C"

static_assert(sizeof(PostofficeRecord) == 260);
static_assert(offsetof(PostofficeRecord, Status) == 128);
static_assert(offsetof(PostofficeRecord, Account) == 132);
static_assert(sizeof(MailboxRecord) == 720);
static_assert(offsetof(MailboxRecord, RedirectAddress) == 192);
static_assert(offsetof(MailboxRecord, RedirectStatus) == 704);
static_assert(offsetof(MailboxRecord, Size) == 716);
static_assert(sizeof(GroupRecord) == 1412);
static_assert(offsetof(GroupRecord, GroupStatus) == 1408);
static_assert(sizeof(GroupMemberRecord) == 512);
static_assert(offsetof(GroupMemberRecord, Mailbox) == 384);
