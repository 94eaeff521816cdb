// The console's domain and group pages and their import dialogs through
// zelvane-admin script over a zvsetup installation with the tab-delimited
// providers, each timed from its request to its reply in a fresh session:
//   - a new domain applied with "Add emails?" answered Yes, in a postoffice
//     of N mailboxes (an alias is looked up and added for each);
//   - the import of a file of N member lines into a group;
//   - the import of a directory file of N lines;
//   - the group sheet opened for a group with M Internet addresses.
// The large tables are written directly, as an existing installation has them.
// With --database (SQLite) or --socket PATH (MariaDB) the postoffices, maps,
// domains and the directory are rows of a database, seeded directly.
//   console_domain_pages_bench [--mailboxes N] [--lines N] [--addresses M] [--repeats R]
//                              [--database] [--socket PATH]
//   (10000, 10000, 1000, 1; a repeated import meets the entries of the first)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_setup.h"
#include "bench/database_setup.h"
#include "platform/console/tests/console_test_support.h"
#include "platform/json_text.h"
#include "testsupport/files.h"
#include "testsupport/processes.h"
#include "testsupport/temp_home.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

[[noreturn]] void fail(const std::string& what, const std::string& detail) {
  std::fprintf(stderr, "console_domain_pages_bench: %s failed: %.400s\n", what.c_str(), detail.c_str());
  std::exit(1);
}

// A reply that must be ok; pending is allowed when the caller expects a form.
zv::Json parsedOk(const std::string& what, const std::string& line, bool pendingAllowed = false) {
  auto reply = zv::parseJson(line);
  const zv::Json* ok = reply ? reply->member("ok") : nullptr;
  if (!ok || !ok->boolean || (!pendingAllowed && reply->member("pending"))) fail(what, line);
  return *reply;
}

std::string name(const char* prefix, int i) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%05d", prefix, i);
  return text;
}

std::string path(const std::vector<std::string>& below) {
  std::string out = R"(["Zelvane Management","Duzozuvez Uvezadi","Post Offices")";
  for (const auto& one : below) out += ",\"" + one + "\"";
  return out + "]";
}

void appendLines(const std::string& file, const std::string& lines) {
  std::string text = testsupport::ReadBytes(file);
  if (!text.empty() && text.back() != '\n') text += "\r\n";
  testsupport::WriteBytes(file, text + lines);
}

struct Sizes {
  int mailboxes = 10000, lines = 10000, addresses = 1000, repeats = 1;
};

// Postoffice "big" with N mailboxes; postoffice "grp" with the group
// "staff" and its M addresses; the member and directory files.
void seed(const std::string& home, const Sizes& n, benchdb::DataSource* source) {
  const std::string config = home + "/config";
  if (source != nullptr) {
    std::vector<std::string> mailboxes, maps;
    for (int i = 1; i <= n.mailboxes; ++i) mailboxes.push_back("'big','" + name("m", i) + "','',0,1,-1,0");
    for (int i = 1; i <= n.addresses; ++i)
      maps.push_back("'grp','[SMTP:" + name("g", i) + "@example.org]','[SF:grp/staff]','',1");
    benchdb::Database& db = source->db;
    if (!db.execute("INSERT INTO POSTOFFICE (Name,Status,Account) VALUES ('big',1,'big'),('grp',1,'grp')") ||
        !db.execute("INSERT INTO PO_GROUP (RecipientAddress,Postoffice,GroupName,GroupFile,GroupStatus) "
                    "VALUES ('[SF:grp/staff]','grp','staff','',1)") ||
        !db.insertRows("MAILBOX", "Postoffice,Mailbox,RedirectAddress,RedirectStatus,Status,SizeLimit,Size",
                       mailboxes) ||
        !db.insertRows("ADDRESS_MAP", "Account,SourceAddress,DestinationAddress,Scope,Status", maps))
      fail("the seeded rows", "");
  } else {
    appendLines(config + "/POSTOFFICE.TAB", "big\t1\tbig\r\ngrp\t1\tgrp\r\n");
    std::string mailboxes;
    for (int i = 1; i <= n.mailboxes; ++i) mailboxes += name("m", i) + "\t1\t-1\t0\t\r\n";
    testsupport::WriteBytes(config + "/POSTOFFICES/big/MAILBOX.TAB", mailboxes);
    testsupport::WriteBytes(config + "/POSTOFFICES/grp/MAILBOX.TAB", "");
    testsupport::WriteBytes(config + "/POSTOFFICES/grp/GROUP.TAB", "[SF:grp/staff]\t\tstaff\t1\r\n");
    testsupport::MakeFolder(config + "/POSTOFFICES/grp/GROUPS");
    std::string maps;
    for (int i = 1; i <= n.addresses; ++i) maps += "[SMTP:" + name("g", i) + "@example.org]\t[SF:grp/staff]\t\tgrp\t1\r\n";
    appendLines(config + "/ADDRESS-MAP.TAB", maps);
  }
  std::string members, directory;
  for (int i = 1; i <= n.lines; ++i) {
    members += name("member", i) + "@example.net,Member " + std::to_string(i) + "\r\n";
    directory += name("entry", i) + "@example.net,Entry " + std::to_string(i) + "\r\n";
  }
  testsupport::WriteBytes(home + "/run/members.csv", members);
  testsupport::WriteBytes(home + "/run/directory.csv", directory);
}

// A new domain of "big": the apply with "Add emails?" answered Yes.
double newDomain(int round) {
  consoletest::ScriptProgram program;
  const std::string domains = path({"big", "Domains"});
  parsedOk("select", program.request(R"({"do":"select","path":)" + domains + "}"));
  auto opened = parsedOk("new domain", program.request(R"({"do":"click","item":"mnuDomainAdd","path":)" + domains + "}"));
  const std::string sheet = std::to_string(opened.member("sheet")->member("id")->integer);
  auto set = [&](const std::string& control, const std::string& value) {
    parsedOk("set " + control, program.request(R"({"do":"set","sheet":)" + sheet +
                                               R"(,"page":"General","control":")" + control + R"(","value":")" +
                                               value + R"("})"));
  };
  set("txtDomainName", "bench" + std::to_string(round) + ".example");
  set("cboPostmaster", "m00001");
  auto start = Clock::now();
  auto applied = parsedOk("apply", program.request(R"({"do":"apply","sheet":)" + sheet + R"(,"answers":["yes"]})"));
  const double ms = msSince(start);
  if (!applied.member("applied") || !applied.member("applied")->boolean) fail("apply", zv::writeJson(applied));
  program.finish();
  return ms;
}

// The Import button of a dialog opened by a menu item and given its file.
double import(const std::string& node, const std::string& item, const std::string& file, const std::string& settings) {
  consoletest::ScriptProgram program;
  parsedOk("select", program.request(R"({"do":"select","path":)" + node + "}"));
  parsedOk("open " + item, program.request(R"({"do":"click","item":")" + item + R"(","path":)" + node +
                                           R"(,"answers":[{"press":"cmdFile"},{"text":")" + file + "\"}" + settings +
                                           "]}"),
           true);
  auto start = Clock::now();
  parsedOk("import", program.request(R"({"do":"answer","answer":{"press":"cmdImport"},"answers":["ok"]})"));
  const double ms = msSince(start);
  program.finish();
  return ms;
}

double openGroup() {
  consoletest::ScriptProgram program;
  const std::string group = path({"grp", "Groups", "staff"});
  parsedOk("select", program.request(R"({"do":"select","path":)" + group + "}"));
  auto start = Clock::now();
  parsedOk("open", program.request(R"({"do":"verb","verb":"properties","path":)" + group + "}"));
  const double ms = msSince(start);
  program.finish();
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  Sizes n;
  for (int i = 1; i + 1 < argc; ++i) {
    if (!std::strcmp(argv[i], "--mailboxes")) n.mailboxes = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--lines")) n.lines = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--addresses")) n.addresses = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--repeats")) n.repeats = std::atoi(argv[++i]);
  }
  if (n.mailboxes < 1 || n.lines < 1 || n.addresses < 1 || n.repeats < 1) fail("the arguments", "every count >= 1");
  testsupport::TempHome home("console-domain-pages-bench", {"registry", "run", "logs"});
  setenv("ZELVANE_SERVICE_MANAGER", "pidfile", 1);
  if (auto error = benchsetup::SetUpInstallation(home)) fail("zvsetup", *error);
  auto source = benchdb::DataSource::FromArguments(argc, argv, home.root(), "console_domain_pages_bench");
  seed(home.root(), n, source.get());
  std::printf("%-52s %10s %10s %10s\n", "operation (zelvane-admin script)", "median ms", "worst ms", "per item us");
  struct Case {
    std::string what;
    int items;
    std::function<double(int)> run;
  };
  const std::string members = home.root() + "/run/members.csv";
  const std::string directory = home.root() + "/run/directory.csv";
  const std::vector<Case> cases = {
      {"new domain, Add emails? Yes, " + std::to_string(n.mailboxes) + " mailboxes", n.mailboxes, newDomain},
      {"member import, " + std::to_string(n.lines) + " lines", n.lines,
       [&](int) {
         return import(path({"grp", "Groups", "staff"}), "mnuGroupImportMembers", members,
                       R"(,{"set":{"cboQualifier":"none"}})");
       }},
      {"directory import, " + std::to_string(n.lines) + " lines", n.lines,
       [&](int) { return import(path({"grp", "Directory"}), "mnuDirectoryImport", directory, ""); }},
      {"group sheet opened, " + std::to_string(n.addresses) + " addresses", n.addresses, [](int) { return openGroup(); }},
  };
  for (const Case& c : cases) {
    std::vector<double> times;
    for (int r = 0; r < n.repeats; ++r) times.push_back(c.run(r));
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    std::printf("%-52s %10.1f %10.1f %10.1f\n", c.what.c_str(), median, times.back(), median * 1000.0 / c.items);
  }
  // What the operations wrote to the database.
  if (source != nullptr) {
    benchdb::Database& db = source->db;
    const long aliases = db.count("SELECT COUNT(*) FROM ADDRESS_MAP WHERE SourceAddress LIKE '%@bench0.example]'");
    const long members = db.count("SELECT COUNT(*) FROM GROUP_MEMBER WHERE Postoffice='grp' AND Mailbox='staff'");
    const long entries = db.count("SELECT COUNT(*) FROM DIRECTORY");
    if (aliases < n.mailboxes || members != n.lines || entries < n.lines)
      fail("the database's rows", std::to_string(aliases) + " aliases, " + std::to_string(members) + " members, " +
                                      std::to_string(entries) + " directory entries");
  }
  return 0;
}
