// The console snap-in through zelvane-admin script over a zvsetup
// installation with the tab-delimited providers: the Mailboxes node of a
// postoffice of N mailboxes (each with an Inbox message) in virtual mode, a
// page of 100 rows at the start, the middle and the end; the same list
// loaded at the limit (the whole list built, a page sent); a bad mail
// folder of N items; and the delivery of Q quarantined items past the
// filters ("Deliver All Emails"). Prints milliseconds per request (per item
// for the delivery). The tables are written directly, as a large existing
// installation has them.
//   console_tree_bench [--mailboxes N] [--quarantined Q] [--repeats R]   (10000, 1000, 5)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/bench_setup.h"
#include "platform/console/tests/console_test_support.h"
#include "platform/json_text.h"
#include "platform/registry.h"
#include "testsupport/files.h"
#include "testsupport/processes.h"
#include "testsupport/temp_home.h"

namespace {

using Clock = std::chrono::steady_clock;
using zv::reg::Hive;

// The steady clock never steps back, so a change of the system time during a run cannot distort a
// figure; the result keeps fractions of a millisecond.
double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// Prints at most 400 characters of the detail, since a reply may be very long. The exit does not
// unwind the stack, so destructors of objects local to main or timed() are not run.
[[noreturn]] void fail(const std::string& what, const std::string& detail) {
  std::fprintf(stderr, "console_tree_bench: %s failed: %.400s\n", what.c_str(), detail.c_str());
  std::exit(1);
}

// A reply passes if it parses, carries "ok" as true and has no "pending" member; the mere presence
// of "pending" refuses it, whatever its value.
bool replyOk(const std::string& line) {
  auto reply = zv::parseJson(line);
  const zv::Json* ok = reply ? reply->member("ok") : nullptr;
  return ok && ok->boolean && !reply->member("pending");
}

// Counts the rows this one reply carries, not the length of the list behind it. A reply that lacks
// the view or its rows counts as 0 instead of ending the run.
size_t rowsOf(const std::string& line) {
  auto reply = zv::parseJson(line);
  const zv::Json* view = reply ? reply->member("view") : nullptr;
  const zv::Json* rows = view ? view->member("rows") : nullptr;
  return rows ? rows->items.size() : 0;
}

// Pads the number to five digits, so name("mbx", 7) gives "mbx00007"; larger numbers simply grow
// wider. seed() relies on equal arguments giving equal names.
std::string name(const char* prefix, int i) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%05d", prefix, i);
  return text;
}

// The JSON array is deliberately left open: each user appends its further path elements, if any,
// and the closing bracket.
const std::string kMachine = R"(["Zelvane Management","Duzozuvez Uvezadi")";

// Runs after the installation is set up, because it extends the existing postoffice table instead
// of replacing it, and before the first session.
void seed(const std::string& home, int mailboxes, int quarantined) {
  const std::string config = home + "/config";
  const std::string mail = home + "/data/POSTOFFICES";
  std::string postoffices = testsupport::ReadBytes(config + "/POSTOFFICE.TAB");
  // Without this a last row lacking its line end would run together with the row appended next.
  if (!postoffices.empty() && postoffices.back() != '\n') postoffices += "\r\n";
  testsupport::WriteBytes(config + "/POSTOFFICE.TAB", postoffices + "big\t1\tbig\r\n");
  std::string table;
  // A row takes 21 bytes at mailbox 10000 ("mbx10000", its number, the tabs and the line end), so
  // 24 a row avoids regrowth.
  table.reserve(static_cast<size_t>(mailboxes) * 24);
  for (int i = 1; i <= mailboxes; ++i) {
    std::string box = name("mbx", i);
    // Mailboxes 3, 6, 9 and so on get -1 in the third column, the others their own number, so the
    // list holds both kinds of row.
    table += box + "\t1\t" + (i % 3 == 0 ? "-1" : std::to_string(i)) + "\t0\t\r\n";
    testsupport::WriteBytes(mail + "/big/MAILROOT/" + box + "/Inbox/" + name("M", i) + ".MAI",
                            "Subject: hello\r\n\r\nA message.\r\n");
  }
  testsupport::WriteBytes(config + "/POSTOFFICES/big/MAILBOX.TAB", table);
  const std::string queues = home + "/queues";
  // Each bad mail item is two files of the same name, the message under messages/ and its status
  // beside that folder. There are as many items as mailboxes, which is why main prints that count
  // twice.
  for (int i = 1; i <= mailboxes; ++i) {
    std::string item = name("B", i) + ".MAI";
    testsupport::WriteBytes(queues + "/BadMail/messages/" + item, "Subject: bad\r\n\r\nbody\r\n");
    testsupport::WriteBytes(queues + "/BadMail/" + item, "Status=Failed\r\n");
  }
  for (int i = 1; i <= quarantined; ++i) {
    std::string item = name("Q", i) + ".MAI";
    testsupport::WriteBytes(queues + "/Quarantine/messages/" + item, "Subject: held\r\n\r\nbody\r\n");
    testsupport::WriteBytes(queues + "/Quarantine/" + item, "Sender=[SMTP:a@example.org]\r\nStatus=Quarantined\r\n");
  }
  const std::string root = "SOFTWARE\\Zelvane\\Zelvane";
  zv::reg::setString(Hive::LocalMachine, root, "Bad Mail Directory", queues + "/BadMail");
  zv::reg::setString(Hive::LocalMachine, root, "Quarantine Directory", queues + "/Quarantine");
}

// Milliseconds per request of one request repeated in one session (the
// first request, which loads the console, not counted).
double timed(const std::string& request, int repeats, size_t& rows) {
  consoletest::ScriptProgram program;
  std::string reply = program.request(request);
  if (!replyOk(reply)) fail(request, reply);
  rows = rowsOf(reply);
  if (std::getenv("CONSOLE_TREE_BENCH_SHOW")) std::fprintf(stderr, "%.600s\n", reply.c_str());
  // Parsing and checking each reply falls inside the timed span, so the figure includes that small
  // cost; starting and finishing the program does not.
  auto start = Clock::now();
  for (int i = 0; i < repeats; ++i) {
    reply = program.request(request);
    if (!replyOk(reply)) fail(request, reply);
  }
  double ms = msSince(start) / repeats;
  program.finish();
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  int mailboxes = 10000, quarantined = 1000, repeats = 5;
  // Arguments are read as name and value pairs; an unknown name is skipped with its value. Text
  // that is no number becomes 0 and is refused by the check below.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--mailboxes")) mailboxes = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--quarantined")) quarantined = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--repeats")) repeats = std::atoi(argv[i + 1]);
  }
  // With 300 mailboxes the three pages start at 1, 150 and 201, so each can still be a full 100
  // rows.
  if (mailboxes < 300 || quarantined < 1 || repeats < 1) fail("the arguments", "--mailboxes >= 300, the others >= 1");
  testsupport::TempHome home("console-tree-bench", {"registry", "run", "logs"});
  // Set before any program is started, because a child process receives its environment at its
  // start.
  setenv("ZELVANE_SERVICE_MANAGER", "pidfile", 1);
  if (auto error = benchsetup::SetUpInstallation(home)) fail("zvsetup", *error);
  auto seeded = Clock::now();
  seed(home.root(), mailboxes, quarantined);
  std::printf("seeded %d mailboxes, %d bad mail and %d quarantined items in %.0f ms\n", mailboxes, mailboxes,
              quarantined, msSince(seeded));

  const std::string big = kMachine + R"(,"Post Offices","big","Mailboxes"])";
  const std::string administration = "SOFTWARE\\Zelvane\\Zelvane\\Administration";
  std::printf("%-44s %10s %8s\n", "request (zelvane-admin script)", "ms", "rows");
  size_t rows = 0;
  struct Page {
    const char* what;
    int first;
  };
  // The last page starts 99 before the end: of 10000 mailboxes it covers rows 9901 to 10000.
  for (const Page& page : {Page{"virtual list, first page", 1}, Page{"virtual list, page in the middle", mailboxes / 2},
                           Page{"virtual list, last page", mailboxes - 99}}) {
    double ms = timed(R"({"do":"select","path":)" + big + R"(,"first":)" + std::to_string(page.first) +
                          R"(,"count":100})",
                      repeats, rows);
    std::printf("%-44s %10.1f %8zu\n", page.what, ms, rows);
  }
  // The limit equals the number of mailboxes exactly, the largest list still loaded whole. It is
  // removed after the measurement so that the later sessions run without it.
  zv::reg::setDword(Hive::LocalMachine, administration, "Virtual List Limit", static_cast<uint32_t>(mailboxes));
  double ms = timed(R"({"do":"select","path":)" + big + R"(,"count":100})", repeats, rows);
  std::printf("%-44s %10.1f %8zu\n", ("loaded list at the limit (" + std::to_string(mailboxes) + ")").c_str(), ms, rows);
  zv::reg::deleteValue(Hive::LocalMachine, administration, "Virtual List Limit");
  ms = timed(R"({"do":"select","path":)" + kMachine + R"(,"Bad Mail"],"count":100})", repeats, rows);
  std::printf("%-44s %10.1f %8zu\n", ("bad mail folder (" + std::to_string(mailboxes) + " items)").c_str(), ms, rows);

  // The delivery empties the quarantine, so it cannot be repeated through timed(). This session
  // selects the node first, which keeps loading the console out of the one timed request.
  consoletest::ScriptProgram program;
  const std::string quarantine = kMachine + R"(,"Quarantine"])";
  std::string reply = program.request(R"({"do":"select","path":)" + quarantine + R"(,"count":1})");
  if (!replyOk(reply)) fail("the quarantine", reply);
  auto start = Clock::now();
  // The answer to the dialog travels with the request; if the reply still came back pending,
  // replyOk() would refuse it.
  reply = program.request(R"({"do":"click","item":"mnuQuarantineProcessAll","path":)" + quarantine +
                          R"(,"rows":[{"index":1}],"answers":[{"press":"cmdOK"}]})");
  double deliveryMs = msSince(start);
  if (!replyOk(reply)) fail("the delivery", reply);
  program.finish();
  // An "ok" reply alone does not prove the delivery, so the queued files bearing the filter header
  // are counted and must match the seeded items exactly.
  size_t queued = 0;
  for (const auto& [file, bytes] : testsupport::FilesBelow(home.path("queues/SMTP/Inbound")))
    if (bytes.find("X-ZVFilter: 1") != std::string::npos) ++queued;
  if (queued != static_cast<size_t>(quarantined)) fail("the delivery", std::to_string(queued) + " messages queued");
  std::printf("%-44s %10.1f %8d\n", "deliver all quarantined items, one request", deliveryMs, quarantined);
  std::printf("%-44s %10.3f\n", "  per item", deliveryMs / quarantined);
  return 0;
}
