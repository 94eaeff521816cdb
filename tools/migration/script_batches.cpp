/*
 * Cuts a database script into batches and runs them in order on one connection. ExecuteScript
 * turns the tool's working connection values into a request, opens it, reads the file and passes
 * the cut batches to RunScriptBatches. A failing command costs at most a message box and never
 * stops the run, while a failed open or read ends it early with the ScriptRun showing how far it
 * came.
 */
#include "tools/migration/script_batches.h"

#include "platform/console/ui.h"
#include "platform/paths.h"

namespace zv::migration {

using zv::console::MsgButtons;
using zv::console::MsgIcon;

std::vector<std::string> ScriptBatches(std::string_view script) {
  std::vector<std::string> batches;
  std::string batch;
  size_t start = 0;
  while (start < script.size()) {
    size_t end = script.find('\n', start);
    std::string line(script.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    start = end == std::string_view::npos ? script.size() : end + 1;
    // Stripped before the empty test, so that a blank line of a CRLF file counts as empty.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find("GO") != std::string::npos) {
      // Pushed even when nothing was collected: "GO\nGO\n" gives two empty commands.
      batches.push_back(batch);
      batch.clear();
      continue;
    }
    if (line.empty()) continue;
    std::string flat;
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\r' && i + 1 < line.size() && line[i + 1] == '\n') {
        flat += ' ';
        ++i;
      } else {
        flat += line[i] == '\t' ? ' ' : line[i];
      }
    }
    batch += flat;
  }
  return batches;
}

bool isPassedOver(const DbError& error) { return error.description.find("Unknown table") != std::string::npos; }

int32_t RunScriptBatches(MigrationTool& tool, DbConnection& connection, const std::vector<std::string>& batches) {
  DbError error;
  for (const std::string& batch : batches) {
    // Without this a failure of an earlier batch would still be in the error returned after a
    // later success.
    error.clear();
    if (connection.execute(batch, error) || isPassedOver(error)) continue;
    tool.ui().MsgBox("Warning- Command: [" + batch + "] produced the Error: " + error.description, MsgButtons::Ok,
                     MsgIcon::None, kProgramTitle);
  }
  return error.number;
}

bool ReadScript(const std::string& path, std::string& text, int32_t& errorCode) {
  if (zv::path::readFile(zv::path::resolve(path), text)) return true;
  errorCode = static_cast<int32_t>(zv::path::lastError());
  // A failed read must not come back as 0, which callers would take for success.
  if (errorCode == 0) errorCode = 2;
  return false;
}

ScriptRun ExecuteScript(MigrationTool& tool, const std::string& connectionString, const std::string& scriptPath) {
  ScriptRun run;
  ConnectionRequest request;
  // A data source name alone is a connection to that data source.
  if (connectionString.find('=') == std::string::npos) request.dataSource = connectionString;
  else request.connectionString = connectionString;
  if (tool.connection.TrustedConnection != 0) {
    request.integratedSecurity = true;
  } else {
    request.userId = tool.connection.Username;
    request.password = tool.connection.Password;
  }
  DbError error;
  std::unique_ptr<DbConnection> connection = tool.data().open(request, error);
  if (!connection) {
    tool.ui().MsgBox("Database Connection Error: " + error.description, MsgButtons::Ok, MsgIcon::Error,
                     "Database Connection Error");
    return run;
  }
  run.connected = true;
  std::string text;
  // ReadScript puts the file's error straight into the result; the connection closes with its
  // pointer.
  if (!ReadScript(scriptPath, text, run.result)) return run;
  run.scriptRead = true;
  run.result = RunScriptBatches(tool, *connection, ScriptBatches(text));
  return run;
}

}  // namespace zv::migration
