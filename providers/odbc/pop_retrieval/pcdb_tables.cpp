// ZVAIPCDB, the ODBC backend of the POP retrieval accounts: the POPC table,
// and the download-history files (named by the tab-delimited backend's
// rules) that go when an account goes or points at another mailbox.
#include <strings.h>

#include <cstdint>
#include <cstring>
#include <mutex>

#include "common/event_report.h"
#include "common/logging_hook.h"
#include "common/scrambler.h"
#include "platform/export.h"
#include "providers/interfaces/pop_retrieval/download_history.h"
#include "providers/interfaces/pop_retrieval/pop_retriever_records.h"
#include "providers/odbc/engine/export_frame.h"
#include "providers/odbc/engine/odbc_engine.h"
#include "providers/odbc/engine/record_columns.h"
#include "providers/odbc/engine/table_ops.h"

namespace {

using namespace zv::odbc;

ZV_ODBC_BACKEND_FRAME("Connectors\\POP\\Providers\\Configuration", zv::pctd::LoadMailRootDirectory)

LastIdCursor& accountCursor() {
  thread_local LastIdCursor cursor;
  return cursor;
}

// The remote password is kept in the scrambler's form, as the tab-delimited
// store keeps it; a value stored in clear still reads back.
bool scrambled(const char* clear, char (&out)[64]) { return EncryptPassword(clear, out, sizeof out) == 1; }

constexpr RecordColumn kPopcColumns[] = {
    ZV_ODBC_TEXT(POPRetrieverRecord, LocalPostoffice), ZV_ODBC_TEXT(POPRetrieverRecord, LocalMailbox),
    ZV_ODBC_INTEGER(POPRetrieverRecord, APOP),         ZV_ODBC_INTEGER(POPRetrieverRecord, Port),
    ZV_ODBC_INTEGER(POPRetrieverRecord, Status),       ZV_ODBC_TEXT(POPRetrieverRecord, MailServer),
    ZV_ODBC_TEXT(POPRetrieverRecord, UserName),        ZV_ODBC_TEXT(POPRetrieverRecord, Password),
    ZV_ODBC_INTEGER(POPRetrieverRecord, DownloadNewOnly), ZV_ODBC_INTEGER(POPRetrieverRecord, CheckEvery),
    ZV_ODBC_INTEGER(POPRetrieverRecord, LastUsed),     ZV_ODBC_INTEGER(POPRetrieverRecord, LeaveOnServer),
    ZV_ODBC_TEXT(POPRetrieverRecord, DownloadedMessagesFile)};
constexpr ColumnList kPopcTableList{"POPC", kPopcColumns};
struct PopcTable : ColumnTable<POPRetrieverRecord, kPopcTableList> {
  static void match(const POPRetrieverRecord& r, Sql& where) {
    AddWhereEquals(where, "LocalPostoffice", r.LocalPostoffice);
    AddWhereEquals(where, "LocalMailbox", r.LocalMailbox);
    AddWhereInteger(where, "Port", r.Port);
    AddWhereEquals(where, "MailServer", r.MailServer);
    AddWhereEquals(where, "UserName", r.UserName);
  }
  // Password already scrambled by the caller, for values as well. An Edit
  // never changes DownloadedMessagesFile, and lists the texts first.
  static void set(const POPRetrieverRecord& r, Sql& list) {
    AddSetText(list, "LocalPostoffice", r.LocalPostoffice);
    AddSetText(list, "LocalMailbox", r.LocalMailbox);
    AddSetText(list, "MailServer", r.MailServer);
    AddSetText(list, "UserName", r.UserName);
    AddSetText(list, "Password", r.Password);
    AddSetInteger(list, "APOP", r.APOP);
    AddSetInteger(list, "Port", r.Port);
    AddSetInteger(list, "Status", r.Status);
    AddSetInteger(list, "DownloadNewOnly", r.DownloadNewOnly);
    AddSetInteger(list, "CheckEvery", r.CheckEvery);
    AddSetInteger(list, "LastUsed", r.LastUsed);
    AddSetInteger(list, "LeaveOnServer", r.LeaveOnServer);
  }
  static void read(Statement& stmt, POPRetrieverRecord& r) {
    ReadColumns(stmt, &r, kPopcColumns);
    char clear[sizeof r.Password];
    if (DecryptPassword(r.Password, clear, sizeof clear) == 1) std::memcpy(r.Password, clear, sizeof clear);
  }
};
using PopcOps = TableOps<PopcTable, POPRetrieverRecord>;


}  // namespace

namespace zv::pcdb {

int POPRetreiverAdd(POPRetrieverRecord& r) {
  if (!engine().Acquire()) return 0;
  std::snprintf(r.DownloadedMessagesFile, sizeof r.DownloadedMessagesFile, "%s",
                zv::pctd::NewDownloadHistoryName().c_str());
  POPRetrieverRecord stored = r;
  if (!scrambled(r.Password, stored.Password)) return 0;
  return OneIfDone(PopcOps::Add(engine(), stored));
}

int POPRetreiverGet(POPRetrieverRecord& r) {
  r.APOP = r.LeaveOnServer = r.Port = r.Status = -1;
  return OneIfDone(PopcOps::Get(engine(), r));
}

int POPRetreiverEdit(POPRetrieverRecord& current, POPRetrieverRecord& values) {
  if (!engine().Acquire()) return 0;
  POPRetreiverGet(current);
  POPRetrieverRecord stored = values;
  if (!scrambled(values.Password, stored.Password)) return 0;
  if (PopcOps::Edit(engine(), current, stored) != Result::Done) return 0;
  bool otherMailbox = values.Port != current.Port || strcasecmp(values.MailServer, current.MailServer) != 0 ||
                      strcasecmp(values.UserName, current.UserName) != 0;
  if (otherMailbox)
    zv::pctd::DeleteDownloadHistory(values.LocalPostoffice, values.LocalMailbox, current.DownloadedMessagesFile);
  return 1;
}

int POPRetreiverRemove(POPRetrieverRecord& r) {
  if (!engine().Acquire()) return 0;
  POPRetreiverGet(r);
  if (PopcOps::Remove(engine(), r) != Result::Done) return 0;
  zv::pctd::DeleteDownloadHistory(r.LocalPostoffice, r.LocalMailbox, r.DownloadedMessagesFile);
  return 1;
}

int POPRetreiverFindFirst(POPRetrieverRecord& r) { return OneIfDone(PopcOps::FindFirstAfter(engine(), r, accountCursor())); }
int POPRetreiverFindNext(POPRetrieverRecord& r) { return OneIfDone(PopcOps::FindAfter(engine(), r, accountCursor())); }

}  // namespace zv::pcdb

ZV_ODBC_RECORD_FAMILY(zv::pcdb, POPRetreiver, POPRetrieverRecord)

ZV_ODBC_LOGGING_EXPORT()
