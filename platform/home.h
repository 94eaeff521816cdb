// Where an installation lives. One root folder (ZELVANE_HOME, default
// /var/lib/zelvane) holds registry/, config/, data/, queues/, logs/, run/ and
// certs/. ZELVANE_REGISTRY, ZELVANE_RUN_DIR and ZELVANE_EVENT_LOG override
// single locations (tests point them at temporary folders).
#pragma once

#include <string>

namespace zv::home {

std::string homeDirectory();      // $ZELVANE_HOME or /var/lib/zelvane
std::string registryDirectory();  // $ZELVANE_REGISTRY or <home>/registry
void appendRegistryDirectory(std::string& out);  // the same, added to out
std::string runDirectory();       // $ZELVANE_RUN_DIR or <home>/run
std::string logDirectory();       // <home>/logs
std::string eventLogFile();       // $ZELVANE_EVENT_LOG or <home>/logs/events.log
// The folder of the ODBC driver manager's system odbc.ini and odbcinst.ini:
// $ODBCSYSINI or <home>/odbc.
std::string odbcSystemFolder();
// Sets ODBCSYSINI to <home>/odbc when it is unset, so the installation's
// data sources are the ones found (never those of /etc). The driver manager
// reads the variable once, at its first use in the process: call this before.
void useOdbcSystemFolder();

// Base name of the running program (from /proc/self/exe).
std::string programName();
// True when the running program is one of the suite's own (name starts "zv").
bool isSuiteProgram();

}  // namespace zv::home
