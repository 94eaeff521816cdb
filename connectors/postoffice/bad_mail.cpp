// Moving an item to bad mail.
#include "connectors/postoffice/bad_mail.h"

#include <string>

#include "connectors/postoffice/poc_logs.h"
#include "connectors/postoffice/poc_settings.h"
#include "connectors/queue/bad_mail.h"
#include "platform/paths.h"

namespace zv::poc {

// Hands the queue's mover the outgoing and bad-mail directories from the settings and turns its
// answer into 1 or 0. On 0 the debug log gets the MessageID and the last path error, and the
// caller decides about the item.
int MoveToBadMail(const MessageContext& record) {
  if (zv::queue::MoveQueueItemToBadMail(record, Settings().OutgoingDirectory, Settings().BadMailDirectory)) return 1;
  WriteDebugLogFormat(kDebugLog,
                      "Message (%s) could not be moved to the system BadMail directory (error %ld); it stays in the "
                      "queue.\n",
                      std::string(zv::queue::FieldText(record.MessageID)).c_str(),
                      static_cast<long>(zv::path::lastError()));
  return 0;
}

}  // namespace zv::poc
