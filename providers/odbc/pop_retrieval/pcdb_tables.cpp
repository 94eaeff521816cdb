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
#include "providers/odbc/engine/export_frame.h"
#include "providers/odbc/engine/odbc_engine.h"
#include "providers/odbc/engine/table_ops.h"
#include "providers/tab/pop_retrieval/download_history.h"
#include "providers/tab/pop_retrieval/pop_retriever_records.h"

namespace {

using namespace zv::odbc;

Engine& engine() {
  static Engine* instance = new Engine("Connectors\\POP\\Providers\\Configuration");
  return *instance;
}

void attachBackend() {
  static std::once_flag attached;
  std::call_once(attached, [] {
    SetLibraryDisplayName("Zelvane Database Provider");
    zv::pctd::LoadMailRootDirectory();
  });
  engine().Load();
}

LastIdCursor& accountCursor() {
  thread_local LastIdCursor cursor;
  return cursor;
}

template <size_t N>
void readText(Statement& stmt, int column, char (&field)[N]) {
  Engine::GetText(stmt, column, field, N);
}

// The remote password is kept in the scrambler's form, as the tab-delimited
// store keeps it; a value stored in clear still reads back.
bool scrambled(const char* clear, char (&out)[64]) { return EncryptPassword(clear, out, sizeof out) == 1; }

struct PopcTable {
  static const TableShape& shape() {
    static const TableShape s{"POPC",
                              {"LocalPostoffice", "LocalMailbox", "APOP", "Port", "Status", "MailServer", "UserName",
                               "Password", "DownloadNewOnly", "CheckEvery", "LastUsed", "LeaveOnServer",
                               "DownloadedMessagesFile"}};
    return s;
  }
  static void match(const POPRetrieverRecord& r, Sql& where) {
    AddWhereEquals(where, "LocalPostoffice", r.LocalPostoffice);
    AddWhereEquals(where, "LocalMailbox", r.LocalMailbox);
    AddWhereInteger(where, "Port", r.Port);
    AddWhereEquals(where, "MailServer", r.MailServer);
    AddWhereEquals(where, "UserName", r.UserName);
  }
  // Password already scrambled by the caller.
  static std::vector<InsertValue> values(const POPRetrieverRecord& r) {
    return {InsertValue::Text(r.LocalPostoffice), InsertValue::Text(r.LocalMailbox), InsertValue::Number(r.APOP),
            InsertValue::Number(r.Port),          InsertValue::Number(r.Status),     InsertValue::Text(r.MailServer),
            InsertValue::Text(r.UserName),        InsertValue::Text(r.Password),     InsertValue::Number(r.DownloadNewOnly),
            InsertValue::Number(r.CheckEvery),    InsertValue::Number(r.LastUsed),   InsertValue::Number(r.LeaveOnServer),
            InsertValue::Text(r.DownloadedMessagesFile)};
  }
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
    readText(stmt, 2, r.LocalPostoffice);
    readText(stmt, 3, r.LocalMailbox);
    r.APOP = Engine::GetInteger(stmt, 4);
    r.Port = Engine::GetInteger(stmt, 5);
    r.Status = Engine::GetInteger(stmt, 6);
    readText(stmt, 7, r.MailServer);
    readText(stmt, 8, r.UserName);
    readText(stmt, 9, r.Password);
    char clear[sizeof r.Password];
    if (DecryptPassword(r.Password, clear, sizeof clear) == 1) std::memcpy(r.Password, clear, sizeof clear);
    r.DownloadNewOnly = Engine::GetInteger(stmt, 10);
    r.CheckEvery = Engine::GetInteger(stmt, 11);
    r.LastUsed = Engine::GetInteger(stmt, 12);
    r.LeaveOnServer = Engine::GetInteger(stmt, 13);
    readText(stmt, 14, r.DownloadedMessagesFile);
  }
};
using PopcOps = TableOps<PopcTable, POPRetrieverRecord>;

int done(Result r) { return r == Result::Done ? 1 : 0; }

}  // namespace

namespace zv::pcdb {

int POPRetreiverAdd(POPRetrieverRecord& r) {
  if (!engine().Acquire()) return 0;
  std::snprintf(r.DownloadedMessagesFile, sizeof r.DownloadedMessagesFile, "%s",
                zv::pctd::NewDownloadHistoryName().c_str());
  POPRetrieverRecord stored = r;
  if (!scrambled(r.Password, stored.Password)) return 0;
  return done(PopcOps::Add(engine(), stored));
}

int POPRetreiverGet(POPRetrieverRecord& r) {
  r.APOP = r.LeaveOnServer = r.Port = r.Status = -1;
  return done(PopcOps::Get(engine(), r));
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

int POPRetreiverFindFirst(POPRetrieverRecord& r) { return done(PopcOps::FindFirstAfter(engine(), r, accountCursor())); }
int POPRetreiverFindNext(POPRetrieverRecord& r) { return done(PopcOps::FindAfter(engine(), r, accountCursor())); }

}  // namespace zv::pcdb

ZV_ODBC_RECORD_FAMILY(zv::pcdb, POPRetreiver, POPRetrieverRecord)

ZV_ODBC_LOGGING_EXPORT()
