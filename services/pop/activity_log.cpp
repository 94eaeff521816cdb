// The activity log's modes, and the row of the database log of mode 4.
#include "services/pop/activity_log.h"

#include "common/settings/tables/activity_database.h"
#include "services/framework/activity_database.h"
#include "services/runtime/daily_log.h"
#include "services/runtime/framework_output.h"
#include "services/runtime/log_clock.h"
#include "services/pop/pop_logs.h"
#include "services/pop/pop_session.h"
#include "services/pop/pop_settings.h"

namespace zv::pop {

using namespace zv::runtime;
using namespace zv::svc;

namespace {

// Sends an activity entry to the place chosen by the mode that GetActivityLogEnabled gives at the
// moment of the call. In mode 4 the session's fields are copied into a row and written through the
// one ActivityDatabase of the process; in other modes LogActivity hands the session to
// RouteActivityLine. Opening and closing switch on the same setting and have work to do just for
// the file and the database.
constexpr uint32_t kActivityDatabaseMode = 4;

ActivityDatabase& database() {
  // Built on the first call, by one thread even if several arrive together, and never deleted, so
  // it outlives the static objects destroyed at exit.
  static ActivityDatabase* instance = new ActivityDatabase(std::string(zv::settings::activity_database::kKey));
  return *instance;
}

ActivityDatabaseRow rowOf(const POP3Session* s) {
  ActivityDatabaseRow row;
  row.EntryDate = FormatLocalTime("%Y-%m-%d %H:%M:%S", LogClockNow());
  row.Source = "POP3";
  row.ClientAddress = s->ClientAddress;
  row.Agent = s->AgentName;
  row.Account = s->Postoffice;
  row.ServerAddress = s->LocalAddress;
  row.ServerPort = s->Socket;
  row.Method = s->CommandName;
  row.UriStem = s->CommandLine;
  row.UriQuery = s->ResponseText;
  row.ComputerName = s->ComputerName;
  row.BytesSent = s->BytesSent;
  row.BytesReceived = s->BytesReceived;
  row.UserName = s->AuthUser;
  return row;
}

}  // namespace

std::string ActivityDatabaseConnectionString() { return database().connectionString(); }

int OpenActivityDatabase() {
  const bool connected = database().open();
  ConsolePrint("Database Activity log was opened\n");
  return connected ? 1 : 0;
}

void CloseActivityDatabase() { database().close(); }

bool ActivityDatabaseConnected() { return database().connected(); }

void OpenActivityLog() {
  switch (GetActivityLogEnabled()) {
    case LOG_MODE_FILE:
      OpenActivityLogFile();
      break;
    case kActivityDatabaseMode:
      // The result is dropped, so a failed connection does not stop the caller;
      // ActivityDatabaseConnected tells the state afterwards.
      OpenActivityDatabase();
      break;
    default:
      break;
  }
}

// The row takes the response text and byte counts as they stand now, so the call belongs after the
// reply has been recorded in the session.
int LogActivity(POP3Session* session) {
  if (GetActivityLogEnabled() == kActivityDatabaseMode)
    database().write(rowOf(session));
  else
    RouteActivityLine(session);
  return 1;
}


void CloseActivityLog() {
  switch (GetActivityLogEnabled()) {
    case LOG_MODE_FILE:
      CloseActivityLogFile();
      break;
    case kActivityDatabaseMode:
      CloseActivityDatabase();
      break;
    default:
      break;
  }
}

}  // namespace zv::pop
