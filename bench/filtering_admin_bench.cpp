// The filtering extension through zelvane-admin script over a zvsetup
// installation: the Filters node's list of N system filters, "Order
// Filters" opened on them and its last filter moved up to the first place
// one step at a time (each step stored at once), and the "Filters" page of
// a postoffice with M filters: opening it and the same walk from last to
// first. Prints milliseconds per request and for the whole walk.
//   filtering_admin_bench [--system N] [--postoffice M] [--repeats R]   (100, 1000, 5)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "admin/console/bound_object.h"
#include "bench/bench_setup.h"
#include "platform/console/tests/console_test_support.h"
#include "platform/json_text.h"
#include "testsupport/files.h"
#include "testsupport/processes.h"
#include "testsupport/temp_home.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// The detail is cut at 400 characters because it can be a whole reply, and a reply with a list of
// 1000 filters would flood the terminal.
[[noreturn]] void fail(const std::string& what, const std::string& detail) {
  std::fprintf(stderr, "filtering_admin_bench: %s failed: %.400s\n", what.c_str(), detail.c_str());
  std::exit(1);
}

// The reply of a request that must succeed without a message.
zv::Json checked(consoletest::ScriptProgram& program, const std::string& request, bool pending = false) {
  // The `pending` flag must match in both directions: a reply that waits on an open form fails a
  // request that expects none, and a reply without one fails a request that expects it. A line
  // that does not parse leaves `ok` null and fails the same way.
  const std::string line = program.request(request);
  std::optional<zv::Json> reply = zv::parseJson(line);
  const zv::Json* ok = reply ? reply->member("ok") : nullptr;
  if (!ok || !ok->boolean || (reply->member("pending") != nullptr) != pending) fail(request, line);
  // A request can answer ok and still have shown a message, such as a refusal. That counts as a
  // failure here, so a walk can't time moves that were turned down.
  for (const auto& prompt : reply->member("prompts")->items)
    if (consoletest::text(prompt.member("kind")) == "message") fail(request, line);
  return *reply;
}

// An empty postoffice makes system filters. The prefixes S and P keep the two sets apart, so
// system filter 100 is FLTS100 and postoffice filter 100 is FLTP100; main builds the same keys to
// select the last row.
void seed(int count, const std::string& postoffice) {
  zv::console::BoundObject filter("ZVAOMF.Filter", "");
  for (int i = 1; i <= count; ++i) {
    const std::string id = (postoffice.empty() ? "S" : "P") + std::to_string(i);
    // One object serves all the filters, so each pass sets all the fields again and nothing
    // carries over from the filter before.
    filter.setText("FilterEntryID", "FLT" + id);
    filter.setText("CriteriaID", "CRT" + id);
    filter.setText("ActionID", "");
    filter.setText("Description", "Filter " + std::to_string(i));
    filter.setText("Note", "");
    // Every third filter gets status 0, so of 100 filters 33 have 0 and 67 have 1.
    filter.setNumber("Status", i % 3 == 0 ? 0 : 1);
    filter.setText("Postoffice", postoffice);
    filter.setText("Mailbox", "");
    filter.setNumber("Order", 0);
    if (filter.call("AddFilter") != 1) fail("seeding", "filter " + id);
  }
}

// The key of the first row of a list view in a reply's form or sheet.
std::string firstRow(const zv::Json& reply) {
  // Stays empty when no lvwFilters with rows turns up, which walkUp then reports as a wrong first
  // row. A sheet is searched through all its pages.
  std::string key;
  auto look = [&](const zv::Json* controls) {
    if (!controls) return;
    for (const auto& control : controls->items)
      if (consoletest::text(control.member("name")) == "lvwFilters" && control.member("rows") &&
          !control.member("rows")->items.empty())
        key = consoletest::text(control.member("rows")->items.front().member("key"));
  };
  if (const zv::Json* form = reply.member("form")) look(form->member("controls"));
  if (const zv::Json* sheet = reply.member("sheet"))
    for (const auto& page : sheet->member("pages")->items) look(page.member("controls"));
  return key;
}

// Presses cmdUp until the selected row is the first: ms for all the moves.
double walkUp(consoletest::ScriptProgram& program, const std::string& target, int rows, const std::string& moved,
              bool pending) {
  // `target` is a piece of JSON without braces that names the form, or the sheet and page. The row
  // to move must already be selected. N rows take N - 1 presses, 99 for 100 filters; with fewer
  // than two rows there would be no reply to check.
  auto start = Clock::now();
  zv::Json reply;
  for (int i = 1; i < rows; ++i)
    reply = checked(program, R"({"do":"press",)" + target + R"(,"control":"cmdUp"})", pending);
  // The clock is read before the check, so searching the last reply for its first row is not part
  // of the figure.
  const double ms = msSince(start);
  if (firstRow(reply) != moved) fail("the walk", "first row " + firstRow(reply) + ", not " + moved);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  int system = 100, postoffice = 1000, repeats = 5;
  // Options are read in pairs, so a last option without a value is ignored and keeps its default.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--system")) system = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--postoffice")) postoffice = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--repeats")) repeats = std::atoi(argv[i + 1]);
  }
  // Two filters are the least that allow a move, and the figures per move divide by N - 1. Text
  // that is not a number reads as 0 and ends here too.
  if (system < 2 || postoffice < 2 || repeats < 1) fail("the arguments", "--system, --postoffice >= 2, --repeats >= 1");
  testsupport::TempHome home("filtering-admin-bench", {"registry", "run", "logs"});
  setenv("ZELVANE_SERVICE_MANAGER", "pidfile", 1);
  if (auto error = benchsetup::SetUpInstallation(home)) fail("zvsetup", *error);
  {
    // The postoffice comes before its filters, which refer to it by the name "bench".
    zv::console::BoundObject po("ZVAOPO.Postoffice", "");
    po.setText("Account", "bench");
    po.setText("Name", "bench");
    po.setNumber("Status", 1);
    if (po.call("AddPostoffice") != 1) fail("seeding", "postoffice bench");
  }
  auto seeded = Clock::now();
  seed(system, "");
  seed(postoffice, "bench");
  std::printf("seeded %d system and %d postoffice filters in %.0f ms\n", system, postoffice, msSince(seeded));

  consoletest::ScriptProgram program;
  // The array is left open on purpose: `node` closes it after "Filters", and the properties
  // request further down closes it after "Post Offices" and "bench".
  const std::string machine = R"(["Zelvane Management","Duzozuvez Uvezadi")";
  const std::string node = machine + R"(,"Filters"])";
  // A first selection off the clock, so that one-time work of the console is not averaged into the
  // list figure.
  checked(program, R"({"do":"select","path":)" + node + "}");
  auto start = Clock::now();
  for (int i = 0; i < repeats; ++i) {
    zv::Json reply = checked(program, R"({"do":"select","path":)" + node + "}");
    if (reply.member("view")->member("rows")->items.size() != static_cast<size_t>(system)) fail("the list", "rows");
  }
  const double list = msSince(start) / repeats;

  start = Clock::now();
  // Order Filters opens a form that holds the request pending. Until cmdCancel closes it, the
  // replies carry "pending", hence the true passed to the calls in between.
  zv::Json order = checked(program, R"({"do":"click","item":"mnuOrderFilters","path":)" + node + "}", true);
  const double orderOpen = msSince(start);
  // The id goes in without quotes, as a JSON number.
  const std::string form = R"("form":)" + consoletest::text(order.member("pending")->member("form")->member("id"));
  // cmdUp moves the selected row, so the last filter is selected first, outside the timed walk.
  checked(program, R"({"do":"set",)" + form + R"(,"control":"lvwFilters","value":"FLTS)" + std::to_string(system) +
                       "\"}",
          true);
  const double orderWalk = walkUp(program, form, system, "FLTS" + std::to_string(system), true);
  // Back to the default of no pending form: the check also proves that the form has closed.
  checked(program, R"({"do":"press",)" + form + R"(,"control":"cmdCancel"})");

  // This figure covers two requests, opening the postoffice's sheet and turning to its Filters
  // page.
  start = Clock::now();
  zv::Json opened = checked(program, R"({"do":"verb","verb":"properties","path":)" + machine +
                                         R"(,"Post Offices","bench"]})");
  const std::string sheet = consoletest::text(opened.member("sheet")->member("id"));
  checked(program, R"({"do":"page","sheet":)" + sheet + R"(,"page":"Filters"})");
  const double pageOpen = msSince(start);
  const std::string page = R"("sheet":)" + sheet + R"(,"page":"Filters")";
  // A sheet does not hold the request pending as the form did, so these calls expect no "pending".
  checked(program, R"({"do":"set",)" + page + R"(,"control":"lvwFilters","value":"FLTP)" + std::to_string(postoffice) +
                       "\"}");
  const double pageWalk = walkUp(program, page, postoffice, "FLTP" + std::to_string(postoffice), false);
  checked(program, R"({"do":"cancel","sheet":)" + sheet + "}");
  program.finish();

  std::printf("%-52s %10s %8s\n", "request (zelvane-admin script)", "ms", "filters");
  // The list is a mean over the repeats; the other rows come from a single pass.
  std::printf("%-52s %10.1f %8d\n", "Filters node list", list, system);
  std::printf("%-52s %10.1f %8d\n", "Order Filters opened", orderOpen, system);
  std::printf("%-52s %10.1f %8d\n", "Order Filters: last to first, all moves", orderWalk, system);
  // The walk is divided by its moves, not by its filters: 99 for 100 filters.
  std::printf("%-52s %10.2f %8d\n", "Order Filters: one move", orderWalk / (system - 1), system);
  std::printf("%-52s %10.1f %8d\n", "postoffice sheet with its Filters page opened", pageOpen, postoffice);
  std::printf("%-52s %10.1f %8d\n", "Filters page: last to first, all moves", pageWalk, postoffice);
  std::printf("%-52s %10.2f %8d\n", "Filters page: one move", pageWalk / (postoffice - 1), postoffice);
  return 0;
}
