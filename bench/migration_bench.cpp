// Populate from the tab-delimited store into MariaDB through the migration
// agent: N mailboxes, N logins and N address maps (10,000 each by default)
// in an installation made by zvsetup, copied by zvmimgr --ui=script one
// kind at a time into a database on a private MariaDB server (started and
// stopped here, its socket in the temporary folder). Prints records per
// second per kind.
//   migration_bench [--records N] [--keep]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/json_text.h"
#include "testsupport/files.h"
#include "testsupport/temp_home.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::string folder;

// Runs argv with stdin from input (or /dev/null) and stdout into output; its exit code.
int run(const std::vector<std::string>& argv, const std::string& input, const std::string& output) {
  // Children get the caller's environment except ODBCSYSINI, so a setting from the calling shell
  // cannot steer them to other ODBC files. The 11 characters compared include the equals sign, so
  // a longer name with the same beginning is kept.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "ODBCSYSINI=", 11) != 0) env.emplace_back(*e);
  std::vector<char*> envp, args;
  // The pointers refer to the strings in env, which therefore must be complete first: adding to it
  // later could move them. Both pointer lists end in a null, as posix_spawn expects.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // posix_spawn wants pointers to non-const characters, so the arguments are copied and the copy
  // lives until the call is over.
  std::vector<std::string> copy = argv;
  for (std::string& a : copy) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With /dev/null as input a child that reads gets end of file instead of waiting at the
  // terminal. Errors go to a file named after the output plus ".err", which the failure messages
  // quote.
  posix_spawn_file_actions_addopen(&actions, 0, input.empty() ? "/dev/null" : input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, (output + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  // There is no search of PATH here, so the first argument has to be a path to the program.
  int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  // An interrupted wait is tried again. A child ended by a signal has no exit code and gives -1,
  // the same as one that could not be started, so callers need only compare with 0.
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "migration_bench: %s\n", why.c_str());
  std::exit(1);
}

// The request lines into a file, the replies back.
std::vector<zv::Json> requests(const std::string& program, const std::vector<std::string>& lines) {
  // The program handles the lines in one process, so later lines can refer to objects made by
  // earlier ones. Output lines that are not JSON are left out, so a reply's index need not be that
  // of its request.
  std::string input = folder + "/requests.txt", output = folder + "/replies.txt";
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  testsupport::WriteBytes(input, text);
  if (run({program}, input, output) != 0) fail(program + " failed: " + testsupport::ReadBytes(output + ".err"));
  std::vector<zv::Json> replies;
  std::ifstream in(output);
  std::string line;
  while (std::getline(in, line))
    if (auto parsed = zv::parseJson(line)) replies.push_back(*parsed);
  return replies;
}

// Sets all 15 boxes, not just the wanted one, so nothing ticked before stays ticked. only(3) gives
// chkDataMigrate3 the value "1", the others "0", and then presses cmdOK.
std::string only(int kind) {
  std::string answer = R"([{"set":{)";
  for (int k = 0; k < 15; ++k)
    answer += std::string(k ? "," : "") + "\"chkDataMigrate" + std::to_string(k) + "\":" + (k == kind ? "\"1\"" : "\"0\"");
  return answer + R"(},"press":"cmdOK"}])";
}

// The template line that holds marker, copied for each index (the marker's
// digits replaced); the other lines stay.
void multiply(const std::string& path, const std::string& marker, int records) {
  // The marker must end in five digits, and only the first line that holds it serves as template.
  // The file is rewritten with the other lines first and the copies after them.
  std::string text = testsupport::ReadBytes(path);
  size_t at = text.find(marker);
  if (at == std::string::npos) fail("no " + marker + " in " + path);
  // Finds the bounds of the template line, its line end included. When no line break comes before
  // the marker the line starts at 0, and when none follows it runs to the end of the text.
  size_t start = text.rfind('\n', at);
  start = start == std::string::npos ? 0 : start + 1;
  size_t end = text.find('\n', at);
  end = end == std::string::npos ? text.size() : end + 1;
  std::string line = text.substr(start, end - start);
  // A template on the last line may lack a line end; without one the copies would run together.
  // The kept lines get the same treatment below.
  if (line.back() != '\n') line += "\r\n";
  std::string out = text.substr(0, start) + text.substr(end);
  if (!out.empty() && out.back() != '\n') out += "\r\n";
  // Drops the five digits: "mbx00000" leaves "mbx", so record 42 becomes mbx00042.
  std::string prefix = marker.substr(0, marker.size() - 5);
  for (int i = 0; i < records; ++i) {
    char number[16];
    std::snprintf(number, sizeof number, "%05d", i);
    std::string copy = line;
    // Replaces each occurrence in the line, as a record may name itself in more than one field.
    // The search goes on from p + 1 because for i = 0 the replacement equals the marker, and
    // looking from p again would find it forever.
    for (size_t p = copy.find(marker); p != std::string::npos; p = copy.find(marker, p + 1))
      copy.replace(p, marker.size(), prefix + number);
    out += copy;
  }
  testsupport::WriteBytes(path, out);
}

}  // namespace

int main(int argc, char** argv) {
  int records = 10000;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--records") == 0 && i + 1 < argc) records = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--keep") == 0) keep = true;
    else {
      std::fprintf(stderr, "usage: migration_bench [--records N] [--keep]\n");
      return 2;
    }
  }
  // Five digits is the width of the markers, so 99999 records end at number 99998. Text that is no
  // number becomes 0 in atoi and is refused here too.
  if (records < 1 || records > 99999) fail("--records takes 1 to 99999");
  folder = testsupport::MakeTempFolder("migration-bench");
  const std::string home = folder + "/home", mariaDb = folder + "/mariadb";
  const std::string server = std::string(ZV_SOURCE_DIR) + "/providers/odbc/tests/mariadb_server.sh";
  if (run({server, "start", mariaDb}, "", folder + "/mariadb.out") != 0)
    fail("the MariaDB server does not start: " + testsupport::ReadBytes(folder + "/mariadb.out.err"));
  testsupport::PointInstallationAt(home);
  if (run({ZV_APP_DIR "/zvsetup", "--home", home, "--app-dir", ZV_APP_DIR}, "", folder + "/setup.out") != 0)
    fail("zvsetup failed");

  // One record of each kind through the objects, then the tables multiplied.
  std::vector<std::string> seed = {
      R"({"op":"create","progid":"ZVAOPO.Mailbox"})",
      R"({"op":"put","object":1,"name":"Postoffice","value":"Main"})",
      R"({"op":"put","object":1,"name":"Mailbox","value":"mbx00000"})",
      R"({"op":"put","object":1,"name":"Status","value":1})",
      R"({"op":"put","object":1,"name":"Limit","value":-1})",
      R"({"op":"call","object":1,"name":"AddMailbox","args":[]})",
      R"({"op":"create","progid":"ZVAOAU.Login"})",
      R"({"op":"put","object":2,"name":"UserName","value":"usr00000@Main"})",
      R"({"op":"put","object":2,"name":"Account","value":"Main"})",
      R"({"op":"put","object":2,"name":"Password","value":"Bench-Password-1"})",
      R"({"op":"put","object":2,"name":"Rights","value":"USER"})",
      R"({"op":"put","object":2,"name":"Status","value":1})",
      R"({"op":"call","object":2,"name":"AddLogin","args":[]})",
      R"({"op":"create","progid":"ZVAOAM.AddressMap"})",
      R"({"op":"put","object":3,"name":"Account","value":"Main"})",
      R"({"op":"put","object":3,"name":"SourceAddress","value":"[SMTP:adr00000@bench.example]"})",
      R"({"op":"put","object":3,"name":"DestinationAddress","value":"[SF:Main/postmaster]"})",
      R"({"op":"put","object":3,"name":"Status","value":1})",
      R"({"op":"call","object":3,"name":"AddAddressMap","args":[]})",
  };
  // Objects 1, 2 and 3 are numbered in order of creation, so the lines must stay in this order and
  // in one session. The names with five zeros are the markers for multiply; if a record was not
  // stored, multiply stops with "no ... in ...".
  requests(ZV_APP_DIR "/autohost", seed);
  multiply(home + "/config/POSTOFFICES/Main/MAILBOX.TAB", "mbx00000", records);
  // Each mailbox of a working installation has its folders.
  for (int i = 0; i < records; ++i) {
    // Must give the same names as multiply writes into MAILBOX.TAB, hence the same five-digit
    // format.
    char name[16];
    std::snprintf(name, sizeof name, "mbx%05d", i);
    std::filesystem::create_directories(home + "/data/POSTOFFICES/Main/MAILROOT/" + name + "/Inbox");
  }
  multiply(home + "/config/AUTH.TAB", "usr00000", records);
  multiply(home + "/config/ADDRESS-MAP.TAB", "adr00000", records);

  // The configuration database, through the window as an administrator does.
  testsupport::MakeFolder(home + "/odbc");
  // Names the data source and points it at the private server's socket, so no server already on
  // the machine is used.
  testsupport::WriteBytes(home + "/odbc/odbc.ini", "[Zelvane-MySQL]\nSOCKET=" + mariaDb + "/mysqld.sock\n");
  const std::string manager = std::string(ZV_APP_DIR) + "/zvmimgr";
  // Each call is a new zvmimgr process that works through the lines and ends. The seconds cover
  // its start and end as well as the copying, which weighs more with few records.
  auto window = [&](const std::vector<std::string>& lines) {
    std::string input = folder + "/requests.txt", output = folder + "/replies.txt";
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    testsupport::WriteBytes(input, text);
    auto start = Clock::now();
    if (run({manager, "--ui=script"}, input, output) != 0) fail("zvmimgr failed");
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return std::make_pair(seconds, testsupport::ReadBytes(output));
  };
  const std::string select = R"({"do":"set","control":"lstMigrateTo","value":"MySQL"})";
  // The order matters: the target is chosen, its database and password are entered, and only then
  // is the database initialized. The answers are for the dialogs that a press opens.
  window({select,
          R"({"do":"press","control":"CmdProperties","answers":[{"set":{"txtDatabase":"zvbench","txtPWD":"x"},"press":"cmdOK"}]})",
          R"({"do":"press","control":"CmdInitialize","answers":["ok"]})"});

  struct Kind {
    // The number of the kind's chkDataMigrate box, handed to only().
    int index;
    const char* name;
    int records;  // besides zvsetup's own one
  };
  std::printf("Populate from the tab store into MariaDB through the agent, %d records a kind\n\n", records);
  std::printf("| kind | records | seconds | records/s |\n|---|---|---|---|\n");
  for (const Kind& kind : {Kind{3, "mailboxes", records + 1}, Kind{4, "logins", records + 1},
                           Kind{5, "address maps", records + 1}}) {
    // The target is selected again because the choice was made in an earlier process. The options
    // come first, so cmdPopulate copies this one kind.
    auto [seconds, replies] = window({R"({"do":"press","control":"mnuOptions","answers":)" + only(kind.index) + "}",
                                      select, R"({"do":"press","control":"cmdPopulate","answers":[{"press":"cmdClose"}]})"});
    // A finished process does not prove a full copy, so the count in the reply is checked: with
    // the default it must say "Successfully migrated 10001". The quoted reply is cut at 2000
    // characters.
    if (replies.find("Successfully migrated " + std::to_string(kind.records)) == std::string::npos)
      fail(std::string("the copy of the ") + kind.name + " did not succeed: " + replies.substr(0, 2000));
    std::printf("| %s | %d | %.2f | %.0f |\n", kind.name, kind.records, seconds, kind.records / seconds);
  }
  // The server's folder lies inside the one removed next, so it is stopped first.
  run({server, "stop", mariaDb}, "", folder + "/mariadb-stop.out");
  if (!keep) std::filesystem::remove_all(folder);
  else std::printf("\nkept %s\n", folder.c_str());
  return 0;
}
