// The console host through zelvane-admin script, as a script or the web
// console drives it: a list of mailboxes in loaded and in virtual mode
// (select of the whole list, and of one page of 100 rows), and a sheet of 8
// pages of 30 controls opened, every page shown, one control changed on
// each and OK pressed. Prints requests per second, milliseconds per request
// and the reply bytes per row. The test console (platform/console/tests)
// makes the list; it runs in an installation of its own.
//   console_bench [--mailboxes N] [--selects S] [--cycles C]   (10000, 20, 100)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console/tests/console_test_support.h"
#include "platform/json_text.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Already JSON text, not a plain string: it is spliced unquoted after "path": in a request, so its
// brackets and quotes must stay valid JSON.
const std::string kBig = R"(["Zelvane Management","Duzozuvez Uvezadi","Post Offices","big","Mailboxes"])";
const std::string kMachine = R"(["Zelvane Management","Duzozuvez Uvezadi"])";

// A reply that does not parse, lacks "ok" or has it false counts as failed. So does one that is ok
// but carries "pending": no request here expects a question back, and an unanswered one would
// falsify the timing.
bool replyOk(const std::string& line) {
  auto reply = zv::parseJson(line);
  const zv::Json* ok = reply ? reply->member("ok") : nullptr;
  return ok && ok->boolean && !reply->member("pending");
}

// Cuts the reply at 300 characters, since a select of the whole list can return thousands of rows
// on one line.
[[noreturn]] void fail(const std::string& what, const std::string& reply) {
  std::fprintf(stderr, "console_bench: %s failed: %.300s\n", what.c_str(), reply.c_str());
  std::exit(1);
}

struct ListFigure {
  double requestsPerSecond = 0;
  double msPerRequest = 0;
  double bytesPerRow = 0;
  size_t rows = 0;
};

// Resets the installation and starts its own program, so no figure depends on an earlier call. The
// range goes in just before the closing brace: it is either empty, for all rows, or starts with a
// comma.
ListFigure selects(int mailboxes, int virtualLimit, int selects, const std::string& range) {
  consoletest::Seed seed;
  seed.generatedInBig = mailboxes;
  seed.virtualListLimit = virtualLimit;
  std::string why;
  if (!consoletest::resetInstallation(seed, &why)) fail("registering the test console", why);
  consoletest::ScriptProgram program;
  std::string request = R"({"do":"select","path":)" + kBig + range + "}";
  std::string reply = program.request(request);  // loads the console and expands the tree
  if (!replyOk(reply)) fail("select", reply);
  auto parsed = zv::parseJson(reply);
  ListFigure figure;
  // Counted from the untimed first reply; the timed ones repeat the same request. Dereferencing
  // parsed is covered by replyOk, which has parsed this text already.
  figure.rows = parsed->member("view")->member("rows")->items.size();
  size_t bytes = 0;
  auto start = Clock::now();
  for (int i = 0; i < selects; ++i) {
    reply = program.request(request);
    if (!replyOk(reply)) fail("select", reply);
    bytes += reply.size() + 1;
  }
  // Read before finish(), so that ending the program is not timed.
  double seconds = secondsSince(start);
  program.finish();
  figure.requestsPerSecond = selects / seconds;
  figure.msPerRequest = 1000.0 * seconds / selects;
  // With 20 selects of 100 rows and 240000 bytes in all, this gives 240000 / 20 / 100 = 120. The
  // part of a reply outside its rows is spread over them too, so it weighs more on a short page.
  // An empty list gives 0 instead of a division by zero.
  figure.bytesPerRow = figure.rows ? static_cast<double>(bytes) / selects / static_cast<double>(figure.rows) : 0;
  return figure;
}

struct SheetFigure {
  double requestsPerSecond = 0;
  double msPerCycle = 0;
  double bytesPerRequest = 0;
  int requestsPerCycle = 0;
};

SheetFigure sheets(int cycles) {
  std::string why;
  if (!consoletest::resetInstallation({}, &why)) fail("registering the test console", why);
  consoletest::ScriptProgram program;
  // Any failed request ends the benchmark, labelled with the first 40 characters of its text.
  auto run = [&](const std::string& request) {
    std::string reply = program.request(request);
    if (!replyOk(reply)) fail(request.substr(0, 40), reply);
    return reply;
  };
  // Sent before the clock starts, so the first cycle does not bear the cost of the program's first
  // request.
  run(R"({"do":"tree"})");
  SheetFigure figure;
  size_t bytes = 0;
  int requests = 0;
  auto start = Clock::now();
  for (int cycle = 0; cycle < cycles; ++cycle) {
    std::string opened = run(R"({"do":"task","path":)" + kMachine + R"(,"task":"configuration"})");
    bytes += opened.size() + 1;
    // Each cycle opens a sheet anew, and its later requests must name the id from this reply.
    std::string id = std::to_string(zv::parseJson(opened)->member("sheet")->member("id")->integer);
    // Starts over at 1, for the opening, while bytes runs on over all cycles. A cycle comes to 1
    // open + 7 page + 8 set + 1 ok = 17 requests.
    requests = 1;
    for (int page = 1; page <= 8; ++page) {
      std::string title = "Page " + std::to_string(page);
      if (page > 1) {
        bytes += run(R"({"do":"page","sheet":)" + id + R"(,"page":")" + title + R"("})").size() + 1;
        ++requests;
      }
      // The value carries the cycle number (v0, v1, ...), so each cycle sets a text different from
      // the one before.
      bytes += run(R"({"do":"set","sheet":)" + id + R"(,"page":")" + title + R"(","control":"txtSetting1","value":"v)" +
                   std::to_string(cycle) + R"("})")
                   .size() +
               1;
      ++requests;
    }
    std::string closed = run(R"({"do":"ok","sheet":)" + id + "}");
    bytes += closed.size() + 1;
    ++requests;
    // An ok reply alone does not prove that the sheet closed, so its text must also say so.
    if (closed.find("\"open\":false") == std::string::npos) fail("ok", closed);
  }
  double seconds = secondsSince(start);
  program.finish();
  figure.requestsPerCycle = requests;
  figure.requestsPerSecond = cycles * requests / seconds;
  figure.msPerCycle = 1000.0 * seconds / cycles;
  // requests holds one cycle's count, hence the product: 100 cycles of 17 make 1700 requests.
  figure.bytesPerRequest = static_cast<double>(bytes) / (cycles * requests);
  return figure;
}

}  // namespace

int main(int argc, char** argv) {
  int mailboxes = 10000, selectCount = 20, cycles = 100;
  // Takes flags and values in pairs; a last argument without a partner is not looked at.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--mailboxes")) mailboxes = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--selects")) selectCount = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--cycles")) cycles = std::atoi(argv[i + 1]);
    else {
      std::fprintf(stderr, "usage: console_bench [--mailboxes N] [--selects S] [--cycles C]\n");
      return 2;
    }
  }
  consoletest::installation();
  std::printf("%-44s %10s %10s %12s %8s\n", "figure (zelvane-admin script)", "requests/s", "ms/request", "bytes/row",
              "rows");
  auto print = [](const char* name, const ListFigure& f) {
    std::printf("%-44s %10.1f %10.2f %12.1f %8zu\n", name, f.requestsPerSecond, f.msPerRequest, f.bytesPerRow, f.rows);
  };
  std::string loadedName = "select, loaded list of " + std::to_string(mailboxes);
  std::string virtualName = "select, virtual list of " + std::to_string(mailboxes) + ", all rows";
  // A limit equal to the list's length gives the loaded case, while 500 makes the default 10000
  // mailboxes a virtual list.
  print(loadedName.c_str(), selects(mailboxes, mailboxes, selectCount, ""));
  print(virtualName.c_str(), selects(mailboxes, 500, selectCount, ""));
  // Ten times the selects, 200 by default, because each reply holds at most 100 rows. The page
  // fills only with 5100 mailboxes or more.
  print("select, virtual list, rows 5001-5100", selects(mailboxes, 500, selectCount * 10, R"(,"first":5001,"count":100)"));
  SheetFigure sheet = sheets(cycles);
  std::printf("\n%-44s %10s %10s %12s %8s\n", "figure (zelvane-admin script)", "requests/s", "ms/cycle", "bytes/request",
              "requests");
  std::printf("%-44s %10.1f %10.2f %12.1f %8d\n", "sheet 8 pages x 30 controls: open, show, set, OK", sheet.requestsPerSecond,
              sheet.msPerCycle, sheet.bytesPerRequest, sheet.requestsPerCycle);
  return 0;
}
