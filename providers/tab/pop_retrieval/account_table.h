// POP retrieval accounts: one POPRETREIVER table in the configuration
// directory (account_line.h), and the download histories named in it
// (download_history.h). The local postoffice and mailbox names and the
// history names become path components and are checked before any file is
// touched.
#pragma once

#include "providers/interfaces/pop_retrieval/pop_retriever_records.h"

namespace zv::pctd {

// Gives the record a fresh DownloadedMessagesFile and appends it unless an
// account with the same remote mailbox exists (then 0). Older lines without
// a history name get one on the way, even when the add is refused.
int POPRetreiverAdd(POPRetrieverRecord& record);
// Fills the record from the account with the same identity (all four fields
// equal). Without a table: 0 and the record set to Status 1, Port 0, APOP 0,
// LeaveOnServer 0 and no MailServer.
int POPRetreiverGet(POPRetrieverRecord& record);
// Every matching account gets the new values but keeps its history name; an
// account that now points at another remote mailbox loses its history files.
// 1 once the table was rewritten, whether or not an account matched.
int POPRetreiverEdit(const POPRetrieverRecord& query, const POPRetrieverRecord& values);
// Drops the matching accounts and their history files; 1 once the table was
// rewritten.
int POPRetreiverRemove(const POPRetrieverRecord& query);
int POPRetreiverFindFirst(POPRetrieverRecord& record);
int POPRetreiverFindNext(POPRetrieverRecord& record);

}  // namespace zv::pctd
