// The database scripts' batch format, and the script runner of Patch DB.
//
// A script is read line by line. A line holding the capitals "GO" anywhere
// (a line "GO", but also "CATEGORY"; small letters do not count) ends the
// batch: what was collected is executed as one command and the line itself
// belongs to no batch. Any other line is skipped when empty, else appended
// to the batch directly (nothing between lines), its tabs made blanks. Text
// after the last GO line is never executed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/migration/data_access.h"
#include "tools/migration/migration_tool.h"

namespace zv::migration {

std::vector<std::string> ScriptBatches(std::string_view script);

// What runBatches reports of a failing batch: true lets the run go on
// silently, false shows the warning box.
bool isPassedOver(const DbError& error);

// Executes the batches of a script on a connection: each starts with a
// cleared error; a failure whose description holds "Unknown table" is passed
// over, any other shows "Warning- Command: [...] produced the Error: ..." and
// the run goes on. The error left by the last batch executed (0 when it
// succeeded or none ran).
int32_t RunScriptBatches(MigrationTool& tool, DbConnection& connection, const std::vector<std::string>& batches);

// The script file's text; false with the error code when it cannot be read.
bool ReadScript(const std::string& path, std::string& text, int32_t& errorCode);

struct ScriptRun {
  bool connected = false;
  bool scriptRead = false;
  // 0 when no connection; the file's error when it could not be read; the
  // error the last batch left otherwise.
  int32_t result = 0;
  // The script ran: connected and read.
  bool ran() const { return connected && scriptRead; }
};

// modODBC.ExecuteScript: on a connection made with the connection string
// and the credentials of the working connection values ("Database Connection
// Error: ..." when it cannot be opened).
ScriptRun ExecuteScript(MigrationTool& tool, const std::string& connectionString, const std::string& scriptPath);

}  // namespace zv::migration
