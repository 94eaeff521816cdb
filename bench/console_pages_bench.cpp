// The console's mailbox pages through zelvane-admin script over a zvsetup
// installation with the tab-delimited providers: the Messages page of a
// mailbox whose inbox holds N message files, and the Addresses page of a
// mailbox with M address maps (in an address map table of M more maps of
// other mailboxes). Each is timed from the request that shows the page
// (initialising it) to its reply, in a fresh session each time, after the
// sheet was opened on its General page. The tables and files are written
// directly, as a large existing installation has them.
// Then the postoffice dialogs: Set Quota over a postoffice of Q mailboxes
// (the task's request to its reply, each mailbox edited), and P postoffices
// made one after another through "New Post Office" in one session.
// With --database (SQLite) or --socket PATH (MariaDB) the postoffices keep
// their mailboxes in a database: only Set Quota, its rows added directly.
//   console_pages_bench [--messages N] [--maps M] [--repeats R] [--quota-mailboxes Q] [--postoffices P]
//                       [--database] [--socket PATH]   (10000, 1000, 5, 10000, 100)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
  std::fprintf(stderr, "console_pages_bench: %s failed: %.400s\n", what.c_str(), detail.c_str());
  std::exit(1);
}

std::optional<zv::Json> parsedOk(const std::string& what, const std::string& line) {
  auto reply = zv::parseJson(line);
  const zv::Json* ok = reply ? reply->member("ok") : nullptr;
  if (!ok || !ok->boolean || reply->member("pending")) fail(what, line);
  return reply;
}

std::string name(const char* prefix, int i) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%05d", prefix, i);
  return text;
}

// Entries of a control of a page in a sheet reply (rows of a list view,
// items of a list).
size_t entriesOf(const zv::Json& reply, const std::string& page, const std::string& control) {
  const zv::Json* sheet = reply.member("sheet");
  for (const auto& one : sheet->member("pages")->items) {
    if (one.member("title")->text != page) continue;
    for (const auto& c : one.member("controls")->items) {
      if (c.member("name")->text != control) continue;
      const zv::Json* rows = c.member("rows");
      if (rows && !rows->items.empty()) return rows->items.size();
      const zv::Json* items = c.member("items");
      return items ? items->items.size() : 0;
    }
  }
  return 0;
}

const std::string kMailboxes = R"(["Zelvane Management","Duzozuvez Uvezadi","Post Offices","big","Mailboxes"])";

void seed(const std::string& home, int messages, int maps) {
  const std::string config = home + "/config";
  const std::string mail = home + "/data/POSTOFFICES";
  std::string postoffices = testsupport::ReadBytes(config + "/POSTOFFICE.TAB");
  if (!postoffices.empty() && postoffices.back() != '\n') postoffices += "\r\n";
  testsupport::WriteBytes(config + "/POSTOFFICE.TAB", postoffices + "big\t1\tbig\r\n");
  testsupport::WriteBytes(config + "/POSTOFFICES/big/MAILBOX.TAB", "inbox\t1\t-1\t0\t\r\naliases\t1\t-1\t0\t\r\n");
  const std::string message = "From: <a@example.org>\r\nSubject: hello\r\n\r\nA message.\r\n";
  for (int i = 1; i <= messages; ++i)
    testsupport::WriteBytes(mail + "/big/MAILROOT/inbox/Inbox/" + name("M", i) + ".MAI", message);
  testsupport::MakeFolder(mail + "/big/MAILROOT/aliases/Inbox");
  std::string table = testsupport::ReadBytes(config + "/ADDRESS-MAP.TAB");
  if (!table.empty() && table.back() != '\n') table += "\r\n";
  for (int i = 1; i <= maps; ++i) {
    table += "[SMTP:" + name("alias", i) + "@example.org]\t[SF:big/aliases]\t\tbig\t1\r\n";
    table += "[SMTP:" + name("other", i) + "@example.org]\t[SF:big/other" + std::to_string(i % 50) + "]\t\tbig\t1\r\n";
  }
  testsupport::WriteBytes(config + "/ADDRESS-MAP.TAB", table);
}

// The sheet of a mailbox opened on General, then the page shown: the
// milliseconds of the page's request and the entries it listed.
double pageTime(const std::string& mailbox, const std::string& page, const std::string& control, size_t& entries) {
  consoletest::ScriptProgram program;
  // The login is made on the first opening (the mailboxes were seeded without).
  auto opened = parsedOk("open " + mailbox,
                         program.request(R"({"do":"verb","verb":"properties","path":)" + kMailboxes + R"(,"rows":[")" +
                                         mailbox + R"("],"answers":["ok","ok"]})"));
  const std::string sheet = std::to_string(opened->member("sheet")->member("id")->integer);
  auto start = Clock::now();
  auto shown = parsedOk(page, program.request(R"({"do":"page","sheet":)" + sheet + R"(,"page":")" + page + R"("})"));
  double ms = msSince(start);
  entries = entriesOf(*shown, page, control);
  program.finish();
  return ms;
}

const std::string kPostoffices = R"(["Zelvane Management","Duzozuvez Uvezadi","Post Offices"])";

void seedQuota(const std::string& home, int mailboxes, benchdb::DataSource* source) {
  if (source != nullptr) {
    std::vector<std::string> rows;
    for (int i = 1; i <= mailboxes; ++i) rows.push_back("'quota','" + name("user", i) + "','',0,1,-1,0");
    if (!source->db.execute("INSERT INTO POSTOFFICE (Name,Status,Account) VALUES ('quota',1,'quota')") ||
        !source->db.insertRows("MAILBOX", "Postoffice,Mailbox,RedirectAddress,RedirectStatus,Status,SizeLimit,Size",
                               rows))
      fail("the quota rows", "");
    return;
  }
  const std::string config = home + "/config";
  std::string postoffices = testsupport::ReadBytes(config + "/POSTOFFICE.TAB");
  if (!postoffices.empty() && postoffices.back() != '\n') postoffices += "\r\n";
  testsupport::WriteBytes(config + "/POSTOFFICE.TAB", postoffices + "quota\t1\tquota\r\n");
  std::string table;
  for (int i = 1; i <= mailboxes; ++i) table += name("user", i) + "\t1\t-1\t0\t\r\n";
  testsupport::WriteBytes(config + "/POSTOFFICES/quota/MAILBOX.TAB", table);
}

// zelvane-admin script over a file of requests, without a limit on how long
// one reply takes: the milliseconds of the whole run and its replies.
double scriptRun(const std::string& home, const std::string& requests, std::string& replies) {
  const std::string file = home + "/bench-script.jsonl";
  const std::string output = home + "/logs/bench-script.out";
  testsupport::WriteBytes(file, requests);
  auto start = Clock::now();
  auto run = testsupport::RunProgram({ZV_APP_DIR "/zelvane-admin", "script", file}, output, 3600000);
  double ms = msSince(start);
  replies = testsupport::ReadBytes(output);
  if (run.exitCode != 0) fail("zelvane-admin script", replies);
  return ms;
}

// Set Quota of the postoffice quota: the run with the task less the same
// run without it (start, tree, selection).
double setQuotaTime(const std::string& home, int limit, benchdb::DataSource* source) {
  const std::string node = R"(["Zelvane Management","Duzozuvez Uvezadi","Post Offices","quota"])";
  const std::string select = R"({"do":"select","path":)" + node + "}\n";
  std::string replies;
  double base = scriptRun(home, select, replies);
  double ms = scriptRun(home,
                        select + R"({"do":"task","path":)" + node +
                            R"(,"task":"Set Quota","answers":[{"set":{"optQuota":"Quota","txtQuota":")" +
                            std::to_string(limit) + R"("},"press":"cmdSet"}]})" + "\n",
                        replies);
  const size_t last = replies.rfind("{\"ok\"");
  if (last == std::string::npos) fail("Set Quota", replies);
  auto reply = parsedOk("Set Quota", replies.substr(last, replies.find('\n', last) - last));
  if (reply->member("prompts")->items.size() != 1) fail("Set Quota", "a message besides the form");
  const bool oldLimit =
      source != nullptr
          ? source->db.count("SELECT COUNT(*) FROM MAILBOX WHERE Postoffice='quota' AND SizeLimit<>" +
                             std::to_string(limit)) != 0
          : testsupport::ReadBytes(home + "/config/POSTOFFICES/quota/MAILBOX.TAB").find("\t1\t-1\t") !=
                std::string::npos;
  if (oldLimit) fail("Set Quota", "a mailbox kept its old limit");
  return ms - base;
}

// count postoffices made through the dialog in one session: the total milliseconds.
double createPostofficesTime(int count, int round) {
  consoletest::ScriptProgram program;
  parsedOk("expand", program.request(R"({"do":"expand","path":)" + kPostoffices + "}"));
  auto start = Clock::now();
  for (int i = 1; i <= count; ++i) {
    const std::string po = name(("r" + std::to_string(round) + "po").c_str(), i);
    auto reply = parsedOk("New Post Office",
                          program.request(R"({"do":"click","item":"mnuPostOfficeAdd","path":)" + kPostoffices +
                                          R"(,"answers":[{"set":{"txtPostOffice":")" + po +
                                          R"(","txtPassword":"Secret-1","txtConfirmPassword":"Secret-1"},"press":"cmdOK"}]})"));
    if (reply->member("prompts")->items.size() != 1) fail("New Post Office " + po, "a message besides the form");
  }
  double ms = msSince(start);
  program.finish();
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  int messages = 10000, maps = 1000, repeats = 5, quotaMailboxes = 10000, postoffices = 100;
  for (int i = 1; i + 1 < argc; ++i) {
    if (!std::strcmp(argv[i], "--messages")) messages = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--maps")) maps = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--repeats")) repeats = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--quota-mailboxes")) quotaMailboxes = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--postoffices")) postoffices = std::atoi(argv[++i]);
  }
  if (messages < 1 || maps < 1 || repeats < 1 || quotaMailboxes < 1 || postoffices < 1) fail("the arguments", "every count >= 1");
  testsupport::TempHome home("console-pages-bench", {"registry", "run", "logs"});
  setenv("ZELVANE_SERVICE_MANAGER", "pidfile", 1);
  if (auto error = benchsetup::SetUpInstallation(home)) fail("zvsetup", *error);
  if (auto source = benchdb::DataSource::FromArguments(argc, argv, home.root(), "console_pages_bench")) {
    seedQuota(home.root(), quotaMailboxes, source.get());
    std::vector<double> quota;
    for (int r = 0; r < repeats; ++r) quota.push_back(setQuotaTime(home.root(), 100 + r, source.get()));
    std::sort(quota.begin(), quota.end());
    std::printf("%-48s %10s %10s %12s %8s\n", "postoffice dialogs (zelvane-admin script)", "median ms", "worst ms",
                "ms per item", "items");
    std::printf("%-48s %10.1f %10.1f %12.3f %8d\n", "Set Quota, postoffice of Q mailboxes", quota[quota.size() / 2],
                quota.back(), quota[quota.size() / 2] / quotaMailboxes, quotaMailboxes);
    return 0;
  }
  auto seeded = Clock::now();
  seed(home.root(), messages, maps);
  std::printf("seeded %d inbox messages and %d address maps (%d in the table) in %.0f ms\n", messages, maps, 2 * maps,
              msSince(seeded));
  std::printf("%-48s %10s %10s %8s\n", "page shown (zelvane-admin script)", "median ms", "worst ms", "entries");
  struct Case {
    const char* what;
    const char* mailbox;
    const char* page;
    const char* control;
  };
  for (const Case& c : {Case{"Messages page, inbox of N files", "inbox", "Messages", "lstMessages"},
                        Case{"Addresses page, mailbox with M maps", "aliases", "Addresses", "lstMappings"}}) {
    std::vector<double> times;
    size_t entries = 0;
    for (int r = 0; r < repeats; ++r) times.push_back(pageTime(c.mailbox, c.page, c.control, entries));
    std::sort(times.begin(), times.end());
    std::printf("%-48s %10.1f %10.1f %8zu\n", c.what, times[times.size() / 2], times.back(), entries);
  }

  seedQuota(home.root(), quotaMailboxes, nullptr);
  std::printf("\n%-48s %10s %10s %12s %8s\n", "postoffice dialogs (zelvane-admin script)", "median ms", "worst ms",
              "ms per item", "items");
  std::vector<double> quota, create;
  for (int r = 0; r < repeats; ++r) {
    quota.push_back(setQuotaTime(home.root(), 100 + r, nullptr));
    create.push_back(createPostofficesTime(postoffices, r));
  }
  std::sort(quota.begin(), quota.end());
  std::sort(create.begin(), create.end());
  std::printf("%-48s %10.1f %10.1f %12.3f %8d\n", "Set Quota, postoffice of Q mailboxes", quota[quota.size() / 2],
              quota.back(), quota[quota.size() / 2] / quotaMailboxes, quotaMailboxes);
  std::printf("%-48s %10.1f %10.1f %12.3f %8d\n", "New Post Office, P postoffices in one session",
              create[create.size() / 2], create.back(), create[create.size() / 2] / postoffices, postoffices);
  return 0;
}
