// A retrieval thread's context made from its account.
#include "connectors/popretrieval/retrieval_context.h"

#include <array>

#include "common/clock.h"
#include "providers/interfaces/pop_retrieval/pop_retriever_records.h"

namespace zv::popc {

namespace {

template <size_t N>
std::string fieldText(const char (&field)[N]) {
  size_t length = 0;
  while (length < N && field[length] != '\0') ++length;
  return std::string(field, length);
}

}  // namespace

void FillRetrievalContext(RetrievalContext& c, const POPRetrieverRecord& a) {
  c = RetrievalContext{};
  std::array<char, 200> computer{};
  GetLocalComputerName(computer);
  c.ComputerName = computer.data();
  c.Postoffice = fieldText(a.LocalPostoffice);
  c.Mailbox = fieldText(a.LocalMailbox);
  c.Recipients = "[SF:" + c.Postoffice + "/" + c.Mailbox + "]";
  c.MailServer = fieldText(a.MailServer);
  c.Port = a.Port;
  c.APOP = a.APOP;
  c.LeaveOnServer = a.LeaveOnServer;
  c.DownloadNewOnly = a.DownloadNewOnly;
  c.UserName = fieldText(a.UserName);
  c.Password = fieldText(a.Password);
  c.HistoryFile = fieldText(a.DownloadedMessagesFile);
}

}  // namespace zv::popc
