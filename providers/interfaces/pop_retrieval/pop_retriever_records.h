// The record of a POP retrieval account: a remote POP3 mailbox whose messages
// the POP retrieval connector fetches into a local mailbox. There is no front
// for this area; the connector loads the backend and binds its exports by
// name, and the database backend takes the same record. Byte-exact.
//
// An account's identity is its remote mailbox: LocalPostoffice, MailServer,
// Port and UserName (not LocalMailbox).
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct POPRetrieverRecord {
  int32_t Status;
  char LocalPostoffice[128];
  char LocalMailbox[64];
  char MailServer[512];
  int32_t Port;
  int32_t APOP;           // non-zero: APOP instead of USER and PASS
  int32_t LeaveOnServer;  // non-zero: leave retrieved messages on the server
  char UserName[128];
  char Password[64];      // clear in the record; stored scrambled
  int32_t DownloadNewOnly;
  int32_t CheckEvery;
  int32_t LastUsed;
  char DownloadedMessagesFile[64];  // base name of the download history; set by the backend
};

}  // extern "C"

static_assert(sizeof(POPRetrieverRecord) == 988);
static_assert(offsetof(POPRetrieverRecord, LocalPostoffice) == 4);
static_assert(offsetof(POPRetrieverRecord, LocalMailbox) == 132);
static_assert(offsetof(POPRetrieverRecord, MailServer) == 196);
static_assert(offsetof(POPRetrieverRecord, Port) == 708);
static_assert(offsetof(POPRetrieverRecord, UserName) == 720);
static_assert(offsetof(POPRetrieverRecord, Password) == 848);
static_assert(offsetof(POPRetrieverRecord, DownloadNewOnly) == 912);
static_assert(offsetof(POPRetrieverRecord, DownloadedMessagesFile) == 924);
