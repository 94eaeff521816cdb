// Records of the SMTP configuration provider: access rules (which client
// addresses may connect or relay), domain blacklist entries and the SMTP
// domains the server accepts mail for. Byte-exact: the same bytes go to the
// backend and over the remote-administration wire. As a query an empty text
// and -1 mean "any".
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct SMTPAccessRecord {
  int32_t Mode;            // 0 the access list, anything else (-1 too) the deny list
  char AddressMask[512];   // octets may be "*"; in a find, the client's address
  int32_t Status;          // 1 active
  char Account[128];       // a postoffice, or "SYSTEM"
  char AccessRight[64];    // "CONNECT", "RELAY"
};

struct SMTPBlacklistRecord {
  char TargetDomainName[512];  // the local domain protected
  char BannedDomainName[512];  // the sender domain refused
  int32_t Status;
  char Account[128];
};

struct SMTPDomainRecord {
  char DomainName[512];
  int32_t Status;
  int32_t RedirectionStatus;
  char RedirectionHosts[2048];  // separated by ";" or ","
  char Account[128];
  int32_t RetainMode;
  int32_t PollForMessages;
  char UpStreamHost[512];
  int32_t PollInterval;
  int32_t AliasMode;
  char AliasValue[512];
};

}  // extern "C"

static_assert(sizeof(SMTPAccessRecord) == 712);
static_assert(offsetof(SMTPAccessRecord, AddressMask) == 4);
static_assert(offsetof(SMTPAccessRecord, Status) == 516);
static_assert(offsetof(SMTPAccessRecord, Account) == 520);
static_assert(offsetof(SMTPAccessRecord, AccessRight) == 648);
static_assert(sizeof(SMTPBlacklistRecord) == 1156);
static_assert(offsetof(SMTPBlacklistRecord, Status) == 1024);
static_assert(offsetof(SMTPBlacklistRecord, Account) == 1028);
static_assert(sizeof(SMTPDomainRecord) == 3736);
static_assert(offsetof(SMTPDomainRecord, RedirectionHosts) == 520);
static_assert(offsetof(SMTPDomainRecord, Account) == 2568);
static_assert(offsetof(SMTPDomainRecord, UpStreamHost) == 2704);
static_assert(offsetof(SMTPDomainRecord, AliasMode) == 3220);
static_assert(offsetof(SMTPDomainRecord, AliasValue) == 3224);
