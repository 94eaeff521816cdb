// The mailbox sheet's POP Retrieval page through zelvane-admin script over
// a zvsetup installation whose retrieval account store holds M mailboxes
// of A accounts each: opening one mailbox's page (its accounts found among
// all entries through ZVAOPC.POPRetreiver), adding an account through the
// dialog (stored, the list loaded again), editing it (found, stored, the
// list loaded again) and deleting it (stored, the list loaded again).
// Prints milliseconds per request.
//   pop_retrieval_accounts_bench [--mailboxes M] [--accounts A] [--repeats R]   (100, 100, 5)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "admin/console/bound_object.h"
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

// Also written out in the tree path in main; the two have to change together.
constexpr char kPostoffice[] = "company";

// Fractional milliseconds, summed over the rounds and divided when printed.
double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// Prints up to 600 bytes of the detail, enough to show the start of a JSON reply, and exits with
// status 1.
[[noreturn]] void fail(const std::string& what, const std::string& detail) {
  std::fprintf(stderr, "pop_retrieval_accounts_bench: %s failed: %.600s\n", what.c_str(), detail.c_str());
  std::exit(1);
}

// A reply that went through without a message box (the delete question
// aside).
zv::Json parsed(const std::string& request, const std::string& line) {
  // Three things end the run: a reply that is not ok, a dialog still pending, which means the
  // supplied answers did not close it, and a message box with buttons other than yes/no. An add
  // refused with a plain message box thus counts as a failure even when "ok" is true.
  auto reply = zv::parseJson(line);
  const zv::Json* ok = reply ? reply->member("ok") : nullptr;
  if (!ok || !ok->boolean || reply->member("pending")) fail(request, line);
  for (const auto& prompt : reply->member("prompts")->items)
    if (prompt.member("kind")->text == "message" && prompt.member("buttons")->text != "yesno") fail(request, line);
  return *reply;
}

// The rows the POP Retrieval page lists.
size_t listed(const zv::Json& reply) {
  // The reply must carry the sheet. Without the page or its lvwItems control the count is 0, which
  // cannot equal an expected count because main requires at least one account.
  for (const auto& page : reply.member("sheet")->member("pages")->items) {
    if (page.member("title")->text != "POP Retrieval") continue;
    for (const auto& control : page.member("controls")->items)
      if (control.member("name")->text == "lvwItems") return control.member("rows")->items.size();
  }
  return 0;
}

// Pads to three digits: 7 gives mb007, while 1000 gives mb1000. Seeding and the choice of the
// measured mailbox both go through here, so the names agree.
std::string mailbox(int m) {
  char text[16];
  std::snprintf(text, sizeof text, "mb%03d", m);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  int mailboxes = 100, accounts = 100, repeats = 5;
  // Takes name and value pairs; a value that is not a number turns into 0 and fails the check that
  // follows.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--mailboxes")) mailboxes = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--accounts")) accounts = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--repeats")) repeats = std::atoi(argv[i + 1]);
  }
  // Zero would leave no first account to make the table from, or no rounds to divide the sums by.
  if (mailboxes < 1 || accounts < 1 || repeats < 1) fail("the arguments", "--mailboxes, --accounts and --repeats >= 1");
  testsupport::TempHome home("pop-retrieval-accounts-bench", {"registry", "run", "logs"});
  // Must precede the set-up and the script program, which inherit the environment at their start.
  setenv("ZELVANE_SERVICE_MANAGER", "pidfile", 1);
  if (auto error = benchsetup::SetUpInstallation(home)) fail("zvsetup", *error);

  auto seeded = Clock::now();
  {
    // The postoffice comes first because the mailboxes, logins and accounts that follow all name
    // it.
    zv::console::BoundObject po("ZVAOPO.Postoffice", "");
    po.setText("Account", kPostoffice);
    po.setText("Name", kPostoffice);
    po.setNumber("Status", 1);
    if (po.call("AddPostoffice") != 1) fail("adding the postoffice", "");
    for (int m = 0; m < mailboxes; ++m) {
      zv::console::BoundObject box("ZVAOPO.Mailbox", "");
      box.setText("Postoffice", kPostoffice);
      box.setText("Mailbox", mailbox(m));
      box.setText("RedirectAddress", "");
      box.setNumber("RedirectStatus", 0);
      box.setNumber("Status", 1);
      box.setNumber("Limit", -1);
      box.setNumber("Size", 0);
      if (box.call("AddMailbox") != 1) fail("adding " + mailbox(m), "");
      // The General page reads the mailbox's login.
      zv::console::BoundObject login("ZVAOAU.Login", "");
      login.setText("Account", kPostoffice);
      login.setText("Description", "");
      login.setText("Password", "pw");
      login.setText("Rights", "USER");
      login.setNumber("Status", 1);
      // The login name joins mailbox and postoffice, as in mb000@company.
      login.setText("UserName", mailbox(m) + "@" + kPostoffice);
      if (login.call("AddLogin") != 1) fail("adding the login of " + mailbox(m), "");
    }
    // The first account through the object makes the table; the rest are
    // its lines, written at once (one add each would rewrite it every time).
    zv::console::BoundObject account("ZVAOPC.POPRetreiver", "");
    // These values follow the naming of the bulk lines for number 0 (pop0.example.com, user0), so
    // the table reads as one series.
    account.setText("LocalPostoffice", kPostoffice);
    account.setText("LocalMailbox", mailbox(0));
    account.setText("Mailserver", "pop0.example.com");
    account.setNumber("Port", 110);
    account.setText("Username", "user0");
    account.setText("Password", "");
    for (const char* zero : {"APOP", "LeaveOnServer", "DownloadNewOnly", "CheckEvery", "LastUsed"})
      account.setNumber(zero, 0);
    account.setNumber("Status", 1);
    if (account.call("AddPOPRetreiver") != 1) fail("adding the first account", "");
  }
  // Uses the configuration directory from the registry, or the temporary home's own when the value
  // is absent.
  auto folder = zv::reg::getValue(Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane", "Configuration Directory");
  const std::string table = (folder ? folder->asString() : home.path("config")) + "/POPRETREIVER.TAB";
  std::string bytes = testsupport::ReadBytes(table);
  // An empty table would mean that the first account was not stored here, so there is nothing to
  // extend.
  if (bytes.empty()) fail("reading " + table, "");
  // The line ending is copied from the line already stored.
  const std::string end = bytes.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  for (int m = 0; m < mailboxes; ++m)
    for (int a = 0; a < accounts; ++a) {
      // Mailbox 0's account 0 was added through the object above; writing it again would give that
      // mailbox one row too many.
      if (m == 0 && a == 0) continue;
      // Numbers the accounts through the whole table: with 100 accounts per mailbox, account 5 of
      // mailbox 2 is 2 * 100 + 5 = 205. Server, user and the last field carry this number, so no
      // two entries are alike.
      const int n = m * accounts + a;
      // The fields are separated by tabs and their order matters; the empty one after the user
      // name is the password, left blank as in the first account.
      bytes += "1\t" + std::string(kPostoffice) + "\t" + mailbox(m) + "\t0\t110\tpop" + std::to_string(n) +
               ".example.com\tuser" + std::to_string(n) + "\t\t0\t0\t0\t0\tH" + std::to_string(n) + end;
    }
  testsupport::WriteBytes(table, bytes);
  const int total = mailboxes * accounts;
  std::printf("seeded %d mailboxes of %d POP retrieval accounts (%d entries) in %.0f ms\n", mailboxes, accounts, total,
              msSince(seeded));

  // The middle mailbox: its accounts lie in the middle of the table.
  const std::string chosen = mailbox(mailboxes / 2);
  // Shared by the select request and by each round's properties request.
  const std::string list = R"(["Zelvane Management","Duzozuvez Uvezadi","Post Offices","company","Mailboxes"])";
  consoletest::ScriptProgram program;
  const std::string select = R"({"do":"select","path":)" + list + "}";
  // The list is selected once before the rounds, so this cost is in none of the figures.
  parsed(select, program.request(select));
  const size_t expected = static_cast<size_t>(accounts);
  double openMs = 0, addMs = 0, editMs = 0, deleteMs = 0;
  for (int r = 0; r < repeats; ++r) {
    // A new sheet is opened every round, untimed. The first timer covers just the switch to the
    // POP Retrieval page, where the accounts are searched for.
    const std::string properties =
        R"({"do":"verb","verb":"properties","path":)" + list + R"(,"rows":[")" + chosen + R"("]})";
    const zv::Json sheet = parsed(properties, program.request(properties));
    const std::string id = std::to_string(sheet.member("sheet")->member("id")->integer);
    const std::string show = R"({"do":"page","sheet":)" + id + R"(,"page":"POP Retrieval"})";
    auto start = Clock::now();
    zv::Json reply = parsed(show, program.request(show));
    openMs += msSince(start);
    if (listed(reply) != expected) fail("opening the page", std::to_string(listed(reply)) + " rows");

    const std::string server = "added" + std::to_string(r) + ".example.com";
    // Left open inside the control's name on purpose: add, edit and delete each append their
    // control, their answers and the closing brackets.
    const std::string press = R"({"do":"press","sheet":)" + id + R"(,"page":"POP Retrieval","control":")";
    // The answer fills the dialog and presses OK within the same request, so the time runs from
    // the press to the reloaded list. No port is set here; the row key below expects 110.
    const std::string add = press + R"(cmdAdd","answers":[{"set":{"txtMailserver":")" + server +
                            R"(","txtUsername":"bench","txtPassword":"pw"},"press":"cmdOK"}]})";
    start = Clock::now();
    reply = parsed(add, program.request(add));
    addMs += msSince(start);
    if (listed(reply) != expected + 1) fail("adding", std::to_string(listed(reply)) + " rows");

    // A row is addressed by postoffice, server, port and user, so round 0 looks for
    // company-added0.example.com-110-bench.
    const std::string key = std::string(kPostoffice) + "-" + server + "-110-bench";
    const std::string pick = R"({"do":"set","sheet":)" + id + R"(,"page":"POP Retrieval","control":"lvwItems","value":")" +
                             key + R"("})";
    parsed(pick, program.request(pick));
    // Changes the port alone. The number of rows stays the same, but the row's key changes with
    // it.
    const std::string edit = press + R"(cmdEdit","answers":[{"set":{"txtPort":"995"},"press":"cmdOK"}]})";
    start = Clock::now();
    reply = parsed(edit, program.request(edit));
    editMs += msSince(start);
    if (listed(reply) != expected + 1) fail("editing", std::to_string(listed(reply)) + " rows");

    // After the edit the row answers to the key with 995, as in
    // company-added0.example.com-995-bench; the earlier key no longer names it.
    const std::string pickEdited = R"({"do":"set","sheet":)" + id +
                                   R"(,"page":"POP Retrieval","control":"lvwItems","value":")" + std::string(kPostoffice) +
                                   "-" + server + R"(-995-bench"})";
    parsed(pickEdited, program.request(pickEdited));
    // The "yes" replies to the delete question, the one kind of message box that parsed() lets
    // through.
    const std::string remove = press + R"(cmdDelete","answers":["yes"]})";
    start = Clock::now();
    reply = parsed(remove, program.request(remove));
    deleteMs += msSince(start);
    // The account is gone again, so each round starts from the same table size.
    if (listed(reply) != expected) fail("deleting", std::to_string(listed(reply)) + " rows");
    const std::string cancel = R"({"do":"cancel","sheet":)" + id + "}";
    // Closes this round's sheet before the next round opens another.
    parsed(cancel, program.request(cancel));
  }
  program.finish();
  std::printf("%-48s %10s %8s\n", "request (zelvane-admin script)", "ms", "rows");
  // Averages over the rounds, next to the number of rows listed after each request.
  std::printf("%-48s %10.1f %8zu\n", "open the page (the mailbox's accounts found)", openMs / repeats, expected);
  std::printf("%-48s %10.1f %8zu\n", "Add... (stored, list loaded again)", addMs / repeats, expected + 1);
  std::printf("%-48s %10.1f %8zu\n", "Edit... (found, stored, list loaded again)", editMs / repeats, expected + 1);
  std::printf("%-48s %10.1f %8zu\n", "Delete... Yes (stored, list loaded again)", deleteMs / repeats, expected);
  return 0;
}
