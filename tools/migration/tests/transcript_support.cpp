/*
 * Builds a throwaway installation for each Installation object, runs the real programs in it and
 * hands their replies back as JSON. Requests go into a file that becomes the program's stdin, and
 * stdout goes to another file that is parsed line by line once the program has ended. Database
 * checks bypass the programs and use a direct ODBC connection. The constructor must finish its
 * setup run before the other methods have an installation to work on, and the destructor drops the
 * database and deletes the folder.
 */
#include "tools/migration/tests/transcript_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "testsupport/files.h"
#include "testsupport/processes.h"
#include "testsupport/temp_home.h"
#include "tools/migration/tests/reply_support.h"

extern char** environ;

namespace migrationtest {
namespace {

constexpr char kMariaDbDriver[] = "/usr/lib/x86_64-linux-gnu/odbc/libmaodbc.so";
// Generous: the machine may be loaded.
constexpr int kRunTimeoutMs = 240000;

// One home for the whole process: it is built on the first call, and the installations are
// numbered folders inside it.
testsupport::TempHome& programHome() {
  static testsupport::TempHome home("migration-transcripts", {"registry", "run", "logs"});
  return home;
}
// Initialising this reference calls programHome() during static initialisation, so the home
// doesn't wait for the first Installation.
const testsupport::TempHome& kProgramHome = programHome();
std::atomic<int> installations{0};

// Runs argv with stdin from input and stdout into output (stderr beside it).
int runWithFiles(const std::vector<std::string>& argv, const std::string& input, const std::string& output,
                 const std::vector<std::string>& environment) {
  // The child gets a copy of this process's environment, so the extra entries never change the
  // test process itself.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    // The utility chooses the installation's own ODBC folder.
    if (entry.starts_with("ODBCSYSINI=") || entry.starts_with("ODBCINI=")) continue;
    env.push_back(entry);
  }
  for (const std::string& extra : environment) env.push_back(extra);
  std::vector<char*> envp, args;
  // These pointers refer to the strings inside env, so env must be complete by now: a later
  // push_back could move the strings and leave the pointers dangling.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // argv is const but posix_spawn wants writable char pointers, hence the copy.
  std::vector<std::string> argvCopy = argv;
  for (std::string& a : argvCopy) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, (output + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  // posix_spawn doesn't search PATH, so args[0] has to be the program's path. It returns an error
  // number rather than setting errno.
  int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int code = testsupport::WaitProgram(pid, kRunTimeoutMs);
  // -1 is treated as a program that hasn't ended: it is killed, then waited for again so that it
  // doesn't stay behind as a zombie. The caller sees -1 for this and for a failed start alike.
  if (code == -1) {
    ::kill(pid, SIGKILL);
    testsupport::WaitProgram(pid, 10000);
  }
  return code;
}

// Blank lines are skipped, but a line that doesn't parse still adds a JSON null, so the number of
// replies stays comparable with the number of requests.
std::vector<zv::Json> replyLines(const std::string& file) {
  std::vector<zv::Json> replies;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) replies.push_back(parse(line));
  return replies;
}

// One ODBC connection to the private server, without any data source.
class ServerConnection {
 public:
  // A failed connection isn't reported here; it only leaves connected_ false, which makes run()
  // return false.
  explicit ServerConnection(const std::string& database) {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
    // The ODBC version must be set before a connection handle can be allocated from the
    // environment.
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
    // DRIVER names the driver library by its path, so no driver has to be registered under a name.
    std::string text = std::string("DRIVER={") + kMariaDbDriver + "};SOCKET=" + mariaDbSocket() + ";UID=zvtest";
    if (!database.empty()) text += ";DATABASE=" + database;
    connected_ = SQL_SUCCEEDED(SQLDriverConnect(dbc_, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS,
                                                nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT));
  }
  ~ServerConnection() {
    // ODBC requires this order: disconnect, free the connection, then free its environment.
    if (connected_) SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }
  bool run(const std::string& sql, std::vector<std::vector<std::string>>* rows) {
    if (!connected_) return false;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt);
    std::string text = sql;
    SQLRETURN rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS);
    // SQL_NO_DATA is what an UPDATE or DELETE that touches no rows returns, so it counts as
    // success.
    bool ok = SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
    if (ok && rows) {
      SQLSMALLINT columns = 0;
      SQLNumResultCols(stmt, &columns);
      while (SQL_SUCCEEDED(SQLFetch(stmt))) {
        std::vector<std::string> row;
        // ODBC numbers result columns from 1. A database null becomes the text "NULL", which a
        // test can't tell from a stored string "NULL".
        for (SQLSMALLINT c = 1; c <= columns; ++c) {
          char value[4096] = {};
          SQLLEN length = 0;
          SQLGetData(stmt, static_cast<SQLUSMALLINT>(c), SQL_C_CHAR, value, sizeof value, &length);
          row.push_back(length == SQL_NULL_DATA ? "NULL" : value);
        }
        rows->push_back(row);
      }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return ok;
  }

 private:
  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  bool connected_ = false;
};

}  // namespace

std::string mariaDbSocket() {
  const char* socket = std::getenv("ZV_TEST_MARIADB_SOCKET");
  return socket ? socket : "";
}

// The process id keeps database names apart between test processes sharing a server, and the
// counter does so within one process: the second installation of process 4120 gets "zvm_4120_2".
// Only the name is chosen here; no database is created.
Installation::Installation() {
  int number = ++installations;
  folder_ = programHome().path("installation-" + std::to_string(number));
  database_ = "zvm_" + std::to_string(::getpid()) + "_" + std::to_string(number);
  // The application directory: links to the build's programs and
  // libraries, copies of its scripts.
  testsupport::MakeFolder(applicationDirectory());
  for (const auto& entry : std::filesystem::directory_iterator(ZV_APP_DIR)) {
    std::string name = entry.path().filename().string();
    std::string target = applicationDirectory() + "/" + name;
    // A copied script can be changed in the installation without touching the build's file, which
    // a write through a link would reach.
    if (name.ends_with(".sql")) std::filesystem::copy_file(entry.path(), target);
    else std::filesystem::create_symlink(entry.path(), target);
  }
  // This process and the programs it starts work on this installation.
  testsupport::PointInstallationAt(folder_);
  std::string output = path("setup.out");
  int code = runWithFiles({applicationDirectory() + "/zvsetup", "--home", folder_, "--app-dir", applicationDirectory()},
                          "/dev/null", output, {});
  // A failed setup is recorded with both of its outputs, but the constructor still completes.
  EXPECT_EQ(code, 0) << testsupport::ReadBytes(output) << testsupport::ReadBytes(output + ".err");
}

Installation::~Installation() {
  // IF EXISTS covers tests that never created the database, and the result is ignored.
  if (!mariaDbSocket().empty()) execute("DROP DATABASE IF EXISTS `" + database_ + "`", "");
  // With an error code remove_all reports failure without throwing a filesystem error out of the
  // destructor. It removes links without following them, so the build's programs stay.
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::vector<zv::Json> Installation::run(const std::vector<std::string>& requests,
                                        const std::vector<std::string>& environment) {
  std::string input = path("requests.txt"), output = path("replies.txt");
  std::string lines;
  // Each request must be a single line, since the reply count is checked against the request
  // count.
  for (const std::string& r : requests) lines += r + "\n";
  testsupport::WriteBytes(input, lines);
  // The exit code is only stored, for the test to judge; the checks below look at the replies.
  exitCode_ = runWithFiles({applicationDirectory() + "/zvmimgr", "--ui=script"}, input, output, environment);
  std::vector<zv::Json> replies = replyLines(output);
  EXPECT_EQ(replies.size(), requests.size()) << testsupport::ReadBytes(output + ".err");
  for (size_t i = 0; i < replies.size(); ++i)
    EXPECT_EQ(text(replies[i], "ok"), "true") << requests[i] << "\n" << zv::writeJson(replies[i]);
  return replies;
}

// Unlike run(), this expects exit code 0 but leaves the number of replies and their "ok" values to
// the caller.
std::vector<zv::Json> Installation::automation(const std::vector<std::string>& requests) {
  std::string input = path("automation.txt"), output = path("automation-replies.txt");
  std::string lines;
  for (const std::string& r : requests) lines += r + "\n";
  testsupport::WriteBytes(input, lines);
  int code = runWithFiles({applicationDirectory() + "/autohost"}, input, output, {});
  EXPECT_EQ(code, 0) << testsupport::ReadBytes(output + ".err");
  return replyLines(output);
}

void Installation::useMariaDb() {
  testsupport::MakeFolder(path("odbc"));
  testsupport::WriteBytes(path("odbc/odbc.ini"), "[Zelvane-MySQL]\nSOCKET=" + mariaDbSocket() + "\n");
}

// Each call opens its own connection, so session state such as temporary tables doesn't last from
// one call to the next. A failure is recorded against the test.
std::vector<std::vector<std::string>> Installation::query(const std::string& sql, const std::string& database) {
  std::vector<std::vector<std::string>> rows;
  ServerConnection connection(database);
  EXPECT_TRUE(connection.run(sql, &rows)) << sql;
  return rows;
}

// Reports failure through the result alone, so a caller may try a statement that is allowed to
// fail.
bool Installation::execute(const std::string& sql, const std::string& database) {
  ServerConnection connection(database);
  return connection.run(sql, nullptr);
}

// Reads the registry from within the test process, which relies on the constructor having pointed
// this process at the installation.
std::string Installation::registryString(const std::string& key, const std::string& name) const {
  return zv::reg::getString(zv::reg::Hive::LocalMachine, key, name).value_or("<missing>");
}

std::string Installation::log() const { return testsupport::ReadBytes(path("logs/ZVMigrate.Log")); }

}  // namespace migrationtest
