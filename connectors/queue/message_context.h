// The record of one queue item while a connector works on it: filled from
// its command file, owned by one thread, copied whole when a delivery thread
// starts or a new item is made from it, never shared. Text fields hold at
// most their size less one characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

extern "C" {

struct MessageContext {
  char Sender[512];
  int32_t RecipientCount;  // entries added since the list was last emptied
  char Recipients[24000];  // ConnectorAddress entries separated by ";"
  char MessageID[64];      // the item's file name before the file is read
  char ClientIP[64];
  char Priority[32];
  char Subject[1024];
  int32_t Retries;
  char DomainName[256];
  char ConnectorName[128];  // "SF" for the postoffice connector
  char Account[128];
  char Server[256];
  char Status[16];
  int32_t TimeAcquired;  // seconds since 1970
  int32_t NextSendTime;
  char User[128];
  char CommandType[32];
  std::FILE* MessageStream;  // open while a redirected copy is written
  int32_t AuthenticationStatus;
  char DeliveryFolder[256];  // "\Inbox" or "\Junk E-mail" of the last delivery
  char DSNFlags[128];
};

}  // extern "C"

static_assert(offsetof(MessageContext, RecipientCount) == 512);
static_assert(offsetof(MessageContext, Recipients) == 516);
static_assert(offsetof(MessageContext, MessageID) == 24516);
static_assert(offsetof(MessageContext, Subject) == 24676);
static_assert(offsetof(MessageContext, Retries) == 25700);
static_assert(offsetof(MessageContext, ConnectorName) == 25960);
static_assert(offsetof(MessageContext, Status) == 26472);
static_assert(offsetof(MessageContext, TimeAcquired) == 26488);
static_assert(offsetof(MessageContext, CommandType) == 26624);
static_assert(offsetof(MessageContext, MessageStream) == 26656);
static_assert(offsetof(MessageContext, AuthenticationStatus) == 26664);
static_assert(offsetof(MessageContext, DSNFlags) == 26924);
static_assert(sizeof(MessageContext) == 27056);

namespace zv::queue {

// AddRecipient's result when the item can take no more recipients: the
// caller writes the item out, empties the list and adds the address again.
constexpr int kRecipientsFull = 20;

// Empties the text fields DomainName, Recipients, Sender, Account,
// Priority, MessageID, ClientIP, Subject, DSNFlags and CommandType and
// zeroes the recipient count and AuthenticationStatus; 1.
int ClearMessageRecord(MessageContext& message);
// 1 when Status is "Unsent" without regard to case.
int IsMessageUnsent(const MessageContext& message);
// Appends one ConnectorAddress to Recipients: 1 added; kRecipientsFull when
// the count passes maxRecipients (`Maximum Inbound Recipients`) or the list
// would not fit; 0 for an empty address or one holding a line break or ";".
int AddRecipient(MessageContext& message, std::string_view address, int32_t maxRecipients);

// Bounded text of a record field ("" when it is not terminated inside it).
template <size_t N>
std::string_view FieldText(const char (&field)[N]) {
  size_t length = 0;
  while (length < N && field[length] != '\0') ++length;
  return length < N ? std::string_view(field, length) : std::string_view();
}
// True when the field holds a terminated text.
template <size_t N>
bool FieldTerminated(const char (&field)[N]) {
  for (size_t i = 0; i < N; ++i)
    if (field[i] == '\0') return true;
  return false;
}
// Copies text into the field, cut to its size less one.
void SetFieldText(char* field, size_t size, std::string_view text);
template <size_t N>
void SetFieldText(char (&field)[N], std::string_view text) {
  SetFieldText(field, N, text);
}

}  // namespace zv::queue
