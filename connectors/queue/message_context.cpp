/*
 * Keeps the text fields of a queue item's record bounded and terminated. SetFieldText cuts what
 * does not fit and ends it with a zero byte; AddRecipient needs that byte to find the end of the
 * list it extends. A full list is reported, not cut, so no address is ever stored in part.
 */
#include "connectors/queue/message_context.h"

#include <cstring>

#include "platform/paths.h"

namespace zv::queue {

void SetFieldText(char* field, size_t size, std::string_view text) {
  if (size == 0) return;
  size_t length = text.size() < size - 1 ? text.size() : size - 1;
  memcpy(field, text.data(), length);
  field[length] = '\0';
}

int ClearMessageRecord(MessageContext& message) {
  message.DomainName[0] = '\0';
  message.Recipients[0] = '\0';
  message.Sender[0] = '\0';
  message.Account[0] = '\0';
  message.Priority[0] = '\0';
  message.MessageID[0] = '\0';
  message.ClientIP[0] = '\0';
  message.Subject[0] = '\0';
  message.DSNFlags[0] = '\0';
  message.CommandType[0] = '\0';
  message.RecipientCount = 0;
  message.AuthenticationStatus = 0;
  return 1;
}

int IsMessageUnsent(const MessageContext& message) {
  return zv::path::equalNoCase(FieldText(message.Status), "Unsent") ? 1 : 0;
}

int AddRecipient(MessageContext& message, std::string_view address, int32_t maxRecipients) {
  if (address.empty() || address.find_first_of("\r\n;") != std::string_view::npos) return 0;
  // Counted before either limit is tested, so an address turned away as full has raised the count
  // too; it drops again only when the record is cleared.
  ++message.RecipientCount;
  if (message.RecipientCount > maxRecipients) return kRecipientsFull;
  size_t length = strnlen(message.Recipients, sizeof message.Recipients);
  if (length == sizeof message.Recipients) return 0;  // not a terminated text
  constexpr size_t kWidth = sizeof message.Recipients - 1;
  if (length == 0) {
    if (address.size() > kWidth) return kRecipientsFull;
    SetFieldText(message.Recipients, address);
    return 1;
  }
  // The 1 is the separator: 23978 + 1 + 20 = 23999 still fits.
  if (length + 1 + address.size() > kWidth) return kRecipientsFull;
  message.Recipients[length] = ';';
  memcpy(message.Recipients + length + 1, address.data(), address.size());
  message.Recipients[length + 1 + address.size()] = '\0';
  return 1;
}

}  // namespace zv::queue
