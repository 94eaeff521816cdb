// The POP3 access control dialog through zelvane-admin script over a
// zvsetup installation whose POP access store holds N entries of the
// denied mode: opening the dialog (the whole list loaded through
// ZVAOPS.Access), adding an entry (stored, then the list loaded again),
// and removing the last entry (stored; the list is not reloaded). Prints
// milliseconds per request.
//   pop_access_bench [--entries N] [--repeats R]   (10000, 5)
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

constexpr char kPopKey[] = "SOFTWARE\\Zelvane\\Zelvane\\Services\\POP";

// Fractional milliseconds from the steady clock, so short requests still add up and a change of
// the system time does not disturb a sum.
double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// Ends the benchmark with status 1. The detail is often a whole JSON reply, so just its first 400
// bytes are printed.
[[noreturn]] void fail(const std::string& what, const std::string& detail) {
  std::fprintf(stderr, "pop_access_bench: %s failed: %.400s\n", what.c_str(), detail.c_str());
  std::exit(1);
}

// Hands back a reply only when the line is JSON whose "ok" is true, and ends the program
// otherwise, so callers read members such as "sheet" and "form" without testing for a failed
// request.
zv::Json parsed(const std::string& request, const std::string& line) {
  auto reply = zv::parseJson(line);
  const zv::Json* ok = reply ? reply->member("ok") : nullptr;
  if (!ok || !ok->boolean) fail(request, line);
  return *reply;
}

// The entries the pending dialog lists.
size_t listed(const zv::Json& reply) {
  // A reply without a pending form, or a form without lstAddress, counts as 0. Since main insists
  // on at least one entry, 0 never matches an expected count and the round stops there.
  const zv::Json* pending = reply.member("pending");
  const zv::Json* form = pending ? pending->member("form") : nullptr;
  if (!form) return 0;
  for (const auto& control : form->member("controls")->items)
    if (control.member("name")->text == "lstAddress") return control.member("items")->items.size();
  return 0;
}

// Spreads the index over the last three bytes of a 10.x.y.z address: 70000 gives 70000 / 65536 =
// 1, 273 % 256 = 17 and 70000 % 256 = 112, so 10.1.17.112. Masks are distinct for the first
// 16777216 indexes and repeat after that.
std::string mask(int i) { return "10." + std::to_string(i / 65536 % 256) + "." + std::to_string(i / 256 % 256) + "." + std::to_string(i % 256); }

}  // namespace

int main(int argc, char** argv) {
  int entries = 10000, repeats = 5;
  // Options are read in pairs of name and value; text that is not a number becomes 0 through atoi
  // and is turned away by the check below.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--entries")) entries = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--repeats")) repeats = std::atoi(argv[i + 1]);
  }
  // One entry is the least because the first is added through the object; repeats divides the sums
  // when the averages are printed.
  if (entries < 1 || repeats < 1) fail("the arguments", "--entries and --repeats >= 1");
  testsupport::TempHome home("pop-access-bench", {"registry", "run", "logs"});
  // Set ahead of the set-up and the script program, because a child process inherits the
  // environment as it stands when it is started.
  setenv("ZELVANE_SERVICE_MANAGER", "pidfile", 1);
  if (auto error = benchsetup::SetUpInstallation(home)) fail("zvsetup", *error);
  zv::reg::setDword(Hive::LocalMachine, kPopKey, "Listen Port", 110);

  // The first entry through the object makes the table; the rest are its
  // lines, written at once (one add each would rewrite the table N times).
  auto seeded = Clock::now();
  {
    // The block ends this object's life before the table it made is read and rewritten below.
    zv::console::BoundObject access("ZVAOPS.Access", "", false);
    access.setText("Account", "SYSTEM");
    access.setText("AddressMask", mask(0));
    access.setNumber("Mode", 0);
    access.setText("Right", "CONNECT");
    access.setNumber("Status", 1);
    if (access.call("AddAccess") != 1) fail("adding the first entry", "");
  }
  // The table is looked for where the registry places the configuration, and under the temporary
  // home if that value is not set.
  auto folder = zv::reg::getValue(Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane", "Configuration Directory");
  const std::string table = (folder ? folder->asString() : home.path("config")) + "/POP-ACCESS.TAB";
  std::string bytes = testsupport::ReadBytes(table);
  if (bytes.empty()) fail("reading " + table, "");
  // Appended lines take over the line ending the table was written with, so the file stays
  // uniform.
  const std::string end = bytes.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  // Starts at 1 because mask(0) is already stored. The text goes straight onto the end of the
  // file, which relies on the first entry's line being terminated.
  for (int i = 1; i < entries; ++i) bytes += mask(i) + "\t1\tCONNECT\tSYSTEM" + end;
  testsupport::WriteBytes(table, bytes);
  std::printf("seeded %d POP access entries in %.0f ms\n", entries, msSince(seeded));

  // Created after the table is written, so the dialog meets all N entries on its first opening.
  consoletest::ScriptProgram program;
  const std::string properties =
      R"({"do":"verb","verb":"properties","path":["Zelvane Management","Servers","localhost","Services","POP"]})";
  // The service's property sheet is opened once, outside the timers; its id then serves the open
  // request of every round.
  const zv::Json sheet = parsed(properties, program.request(properties));
  const std::string id = std::to_string(sheet.member("sheet")->member("id")->integer);
  const std::string open = R"({"do":"press","sheet":)" + id + R"(,"page":"General","control":"cmdPOPAccessControl"})";

  double openMs = 0, addMs = 0, removeMs = 0;
  size_t shown = 0;
  for (int r = 0; r < repeats; ++r) {
    auto start = Clock::now();
    zv::Json reply = parsed(open, program.request(open));
    // The time covers the request and the parsing of its reply, and the same holds for adding and
    // removing.
    openMs += msSince(start);
    shown = listed(reply);
    if (shown != static_cast<size_t>(entries)) fail("opening", std::to_string(shown) + " entries listed");
    // The id comes from this round's reply, as the dialog was closed at the end of the round
    // before.
    const std::string form = std::to_string(reply.member("pending")->member("form")->member("id")->integer);
    // Lies outside 10.x.y.z, so it cannot coincide with a seeded mask; round 0 adds 192.0.2.1.
    const std::string added = "192.0.2." + std::to_string(r + 1);
    // The answer to the address prompt travels with the press, so one timed request carries the
    // addition through to the reloaded list.
    const std::string add =
        R"({"do":"press","form":)" + form + R"(,"control":"cmdAdd","answers":[{"text":")" + added + R"("}]})";
    start = Clock::now();
    reply = parsed(add, program.request(add));
    addMs += msSince(start);
    if (listed(reply) != static_cast<size_t>(entries) + 1) fail("adding", std::to_string(listed(reply)) + " listed");
    const std::string select =
        R"({"do":"set","form":)" + form + R"(,"control":"lstAddress","value":")" + added + R"("})";
    // cmdDelete works on the selected entry, so the new address is picked first, outside the
    // timer.
    parsed(select, program.request(select));
    const std::string remove = R"({"do":"press","form":)" + form + R"(,"control":"cmdDelete"})";
    start = Clock::now();
    reply = parsed(remove, program.request(remove));
    removeMs += msSince(start);
    // Back at N entries, so the next round measures a list of the same length.
    if (listed(reply) != static_cast<size_t>(entries)) fail("removing", std::to_string(listed(reply)) + " listed");
    const std::string close = R"({"do":"press","form":)" + form + R"(,"control":"cmdCancel"})";
    parsed(close, program.request(close));
  }
  program.finish();
  std::printf("%-44s %10s %8s\n", "request (zelvane-admin script)", "ms", "entries");
  // Sums over all rounds become averages here; the last column is the length of the list after the
  // request.
  std::printf("%-44s %10.1f %8zu\n", "open the dialog (list loaded)", openMs / repeats, shown);
  std::printf("%-44s %10.1f %8zu\n", "Add... (stored, list loaded again)", addMs / repeats, shown + 1);
  std::printf("%-44s %10.1f %8zu\n", "Remove (stored)", removeMs / repeats, shown);
  return 0;
}
