// Where the POP3 service's activity entries go, by "Activity Log Enabled"
// (read at each use): 1 the daily activity file, 2 the console, 3 the
// debugger output, 4 the table ACTIVITY of an ODBC database, anything else
// nowhere. Debug lines in debug mode 5 become comment lines of the same
// destination (modes 1 to 3).
//
// The database connection of mode 4 is opened at start from the settings
// under Providers\Logging\Activity; rows are written with bound parameters
// only, and neither the connection string nor the driver's diagnostics reach
// a log.
#pragma once

#include <string>

namespace zv::pop {

struct POP3Session;

void OpenActivityLog();
// One entry per reply. Returns 1.
int LogActivity(POP3Session* session);
void CloseActivityLog();

// 1 connected, 0 not.
int OpenActivityDatabase();
void CloseActivityDatabase();
bool ActivityDatabaseConnected();
// The connection string the settings give (it may hold a password: never log it).
std::string ActivityDatabaseConnectionString();

}  // namespace zv::pop
