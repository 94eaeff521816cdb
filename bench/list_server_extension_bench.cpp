// The list server snap-in through zelvane-admin script over a zvsetup
// installation: the member view of a list of N members, the member import
// of a file of N lines into an empty list, the delete of a list of N
// members, the Lists node of a postoffice with L lists read again
// (Refresh), the rename of a list of N members through its General page, and
// the Messages page of a list in a postoffice with L annotation files (the
// sheet's first reply and its apply). Prints milliseconds per request; the
// replies carry the first 100 rows, the lists hold all of them.
// With --database (SQLite) or --socket PATH (MariaDB) the postoffices,
// domains, lists, members and maps are rows of a database, seeded directly;
// the Messages page (files on disk) is left out then.
//   list_server_extension_bench [--members N] [--lists L] [--repeats R] [--database] [--socket PATH]
//                               (10000, 1000, 3)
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
  std::fprintf(stderr, "list_server_extension_bench: %s failed: %.400s\n", what.c_str(), detail.c_str());
  std::exit(1);
}

// The reply, refused when it is no success, is pending or said anything but
// the prompts expected.
zv::Json checked(const std::string& request, const std::string& line, size_t prompts = 0) {
  std::optional<zv::Json> reply = zv::parseJson(line);
  const zv::Json* ok = reply ? reply->member("ok") : nullptr;
  if (!ok || !ok->boolean || reply->member("pending") || reply->member("prompts")->items.size() != prompts)
    fail(request, std::to_string(reply && reply->member("prompts") ? reply->member("prompts")->items.size() : 0) +
                      " prompts: " + line.substr(line.size() > 300 ? line.size() - 300 : 0));
  return *reply;
}

size_t countOf(const zv::Json& reply) {
  const zv::Json* view = reply.member("view");
  const zv::Json* count = view ? view->member("count") : nullptr;
  return count ? static_cast<size_t>(count->integer) : 0;
}

std::string name(const char* prefix, int i) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%05d", prefix, i);
  return text;
}

// A LIST table line: name, type, status, description, four annotation
// columns, owner and list address (both empty unless given), the other 28
// columns empty.
std::string listLine(const std::string& list, const std::string& postoffice = "") {
  std::string line = list + "\t0\t1\tA list\t\t\t\t\t";
  if (!postoffice.empty()) line += "[SMTP:owner@" + postoffice + ".example]\t[SMTP:" + list + "@" + postoffice + ".example]";
  else line += "\t";
  for (int i = 0; i < 28; ++i) line += "\t";
  return line + "\r\n";
}

// A DOMAIN table line of <postoffice>.example and an ADDRESS-MAP line of a list.
std::string domainLine(const std::string& postoffice) {
  return postoffice + ".example\t1\t0\t\t" + postoffice + "\t0\t0\t\t0\t0\t\r\n";
}
std::string mapLine(const std::string& postoffice, const std::string& list) {
  return "[SMTP:" + list + "@" + postoffice + ".example]\t[LS:" + postoffice + "/" + list + "]\t\t" + postoffice +
         "\t1\r\n";
}

// The text of a file, ended by a line break when it has none.
std::string linesOf(const std::string& path) {
  std::string text = testsupport::ReadBytes(path);
  if (!text.empty() && text.back() != '\n') text += "\r\n";
  return text;
}

int sheetOf(const zv::Json& reply) {
  const zv::Json* sheet = reply.member("sheet");
  const zv::Json* id = sheet ? sheet->member("id") : nullptr;
  return id ? static_cast<int>(id->integer) : 0;
}

std::string memberTable(int members) {
  std::string table;
  table.reserve(static_cast<size_t>(members) * 28);
  for (int i = 1; i <= members; ++i) table += "[SMTP:" + name("m", i) + "@example.org]\r\n";
  return table;
}

// The same records as rows of the database's tables.
class DatabaseSeed {
 public:
  explicit DatabaseSeed(benchdb::Database& db) : db_(db) {}
  void postoffice(const std::string& po) {
    run(db_.execute("INSERT INTO POSTOFFICE (Name,Status,Account) VALUES ('" + po + "',1,'" + po + "')") &&
        db_.execute("INSERT INTO DOMAIN (DomainName,Status,RedirectionStatus,RedirectionHosts,Account,RetainMode,"
                    "PollForMessages,UpStreamHost,PollInterval,AliasMode,AliasValue) VALUES ('" +
                    po + ".example',1,0,'','" + po + "',0,0,'',0,0,'')"));
  }
  // As listLine: the moderator and the list address only when named.
  void list(const std::string& po, const std::string& list, bool addressed = false) {
    lists_.push_back("'" + list + "','" + po + "',0,1,'A list',0,'',0,''," +
                     (addressed ? "'[SMTP:owner@" + po + ".example]','[SMTP:" + list + "@" + po + ".example]'"
                                : std::string("'',''")));
  }
  void map(const std::string& po, const std::string& list) {
    run(db_.execute("INSERT INTO ADDRESS_MAP (Account,SourceAddress,DestinationAddress,Scope,Status) VALUES ('" + po +
                    "','[SMTP:" + list + "@" + po + ".example]','[LS:" + po + "/" + list + "]','',1)"));
  }
  void members(const std::string& po, const std::string& list, int count) {
    std::vector<std::string> rows;
    for (int i = 1; i <= count; ++i) rows.push_back("'[SMTP:" + name("m", i) + "@example.org]','" + po + "','" + list + "'");
    run(db_.insertRows("LIST_MEMBER", "Address,Postoffice,Mailbox", rows));
  }
  void flush() {
    run(db_.insertRows("LIST", "ListName,AccountName,ListType,Status,Description,HeaderAnnotationStatus,HeaderAnnotation,"
                       "FooterAnnotationStatus,FooterAnnotation,ModeratorAddress,ListAddress", lists_));
    lists_.clear();
  }

 private:
  static void run(bool done) {
    if (!done) fail("the seeded rows", "");
  }
  benchdb::Database& db_;
  std::vector<std::string> lists_;
};

const std::string kPostoffice = R"(["Zelvane Management","Duzozuvez Uvezadi","Post Offices",)";

std::string listPath(const std::string& postoffice, const std::string& list = "") {
  return kPostoffice + "\"" + postoffice + "\",\"Lists\"" + (list.empty() ? "" : ",\"" + list + "\"") + "]";
}

}  // namespace

int main(int argc, char** argv) {
  int members = 10000, lists = 1000, repeats = 3;
  for (int i = 1; i + 1 < argc; ++i) {
    if (!std::strcmp(argv[i], "--members")) members = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--lists")) lists = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--repeats")) repeats = std::atoi(argv[++i]);
  }
  if (members < 1 || lists < 1 || repeats < 1) fail("the arguments", "--members, --lists and --repeats >= 1");
  testsupport::TempHome home("list-server-extension-bench", {"registry", "run", "logs"});
  setenv("ZELVANE_SERVICE_MANAGER", "pidfile", 1);
  if (auto error = benchsetup::SetUpInstallation(home)) fail("zvsetup", *error);

  auto source = benchdb::DataSource::FromArguments(argc, argv, home.root(), "list_server_extension_bench");
  auto seeded = Clock::now();
  const std::string config = home.root() + "/config";
  if (source != nullptr) {
    DatabaseSeed seed(source->db);
    seed.postoffice("big");
    seed.postoffice("many");
    seed.list("big", "members");
    seed.members("big", "members", members);
    seed.map("many", "notes");
    for (int r = 0; r <= repeats; ++r) {
      seed.list("big", name("import", r));
      seed.list("big", name("delete", r));
      seed.list("big", name("rename", r), true);
      seed.map("big", name("rename", r));
      seed.members("big", name("delete", r), members);
      seed.members("big", name("rename", r), members);
    }
    seed.list("many", "notes", true);
    for (int i = 1; i <= lists; ++i) seed.list("many", name("list", i));
    seed.flush();
  } else {
    testsupport::WriteBytes(config + "/POSTOFFICE.TAB",
                            linesOf(config + "/POSTOFFICE.TAB") + "big\t1\tbig\r\nmany\t1\tmany\r\n");
    testsupport::WriteBytes(config + "/DOMAIN.TAB", linesOf(config + "/DOMAIN.TAB") + domainLine("big") + domainLine("many"));
    // "big": the member list, one empty list per import, one list per delete,
    // one list with its map per rename.
    std::string bigLists = listLine("members"), maps = mapLine("many", "notes");
    for (int r = 0; r <= repeats; ++r) {
      bigLists += listLine(name("import", r)) + listLine(name("delete", r)) + listLine(name("rename", r), "big");
      maps += mapLine("big", name("rename", r));
  }
  testsupport::WriteBytes(config + "/POSTOFFICES/big/LIST.TAB", bigLists);
  testsupport::WriteBytes(config + "/ADDRESS-MAP.TAB", linesOf(config + "/ADDRESS-MAP.TAB") + maps);
  const std::string table = memberTable(members);
  testsupport::WriteBytes(config + "/POSTOFFICES/big/LISTS/members.TAB", table);
  for (int r = 0; r <= repeats; ++r) {
    testsupport::WriteBytes(config + "/POSTOFFICES/big/LISTS/" + name("delete", r) + ".TAB", table);
    testsupport::WriteBytes(config + "/POSTOFFICES/big/LISTS/" + name("rename", r) + ".TAB", table);
  }
  // "many": the lists, one of them with its map, and as many annotation files.
  std::string many = listLine("notes", "many");
  for (int i = 1; i <= lists; ++i) {
    many += listLine(name("list", i));
  }
  testsupport::WriteBytes(config + "/POSTOFFICES/many/LIST.TAB", many);
  }
  for (int i = 1; i <= lists; ++i)
    testsupport::WriteBytes(config + "/POSTOFFICES/many/annotations/" + name("note", i) + ".TXT", "A notice\r\n");
  const std::string importFile = home.path("import.txt");
  std::string lines;
  for (int i = 1; i <= members; ++i) lines += name("Person ", i) + "," + name("p", i) + "@example.org\r\n";
  testsupport::WriteBytes(importFile, lines);
  std::printf("seeded lists of %d members, an import file of %d lines and %d lists in %.0f ms\n", members, members,
              lists, msSince(seeded));

  std::printf("%-48s %10s %8s\n", "request (zelvane-admin script)", "ms", "items");
  consoletest::ScriptProgram program;
  // Each measured request once unmeasured first (the console and the nodes loaded).
  const std::string view = R"({"do":"select","count":100,"path":)" + listPath("big", "members") + "}";
  checked(view, program.request(view));
  auto start = Clock::now();
  for (int i = 0; i < repeats; ++i)
    if (countOf(checked(view, program.request(view))) != static_cast<size_t>(members)) fail(view, "a member missing");
  std::printf("%-48s %10.1f %8d\n", "member view of a list", msSince(start) / repeats, members);

  double importMs = 0, deleteMs = 0;
  for (int r = 0; r <= repeats; ++r) {
    const std::string import = R"({"do":"click","item":"mnuListImportMembers","path":)" +
                               listPath("big", name("import", r)) +
                               R"(,"answers":[{"press":"cmdFile"},{"text":")" + importFile +
                               R"("},{"set":{"cboQualifier":"none","cboEmail":")" + name("p", 1) +
                               R"(@example.org: 2"},"press":"cmdImport"}]})";
    start = Clock::now();
    checked(import, program.request(import), 3);
    if (r > 0) importMs += msSince(start);
    const std::string remove = R"({"do":"verb","verb":"delete","path":)" + listPath("big", name("delete", r)) +
                               R"(,"answers":["yes"]})";
    start = Clock::now();
    checked(remove, program.request(remove), 1);
    if (r > 0) deleteMs += msSince(start);
  }
  const std::string imported = R"({"do":"select","count":100,"path":)" + listPath("big", name("import", 0)) + "}";
  if (countOf(checked(imported, program.request(imported))) != static_cast<size_t>(members))
    fail(imported, "a member not imported");
  std::printf("%-48s %10.1f %8d\n", "import of a file into an empty list", importMs / repeats, members);
  std::printf("%-48s %10.1f %8d\n", "delete of a list", deleteMs / repeats, members);

  const std::string refresh = R"({"do":"verb","verb":"refresh","path":)" + listPath("many") + "}";
  const std::string select = R"({"do":"select","count":100,"path":)" + listPath("many") + "}";
  if (countOf(checked(select, program.request(select))) != static_cast<size_t>(lists) + 1) fail(select, "a list missing");
  checked(refresh, program.request(refresh));
  start = Clock::now();
  for (int i = 0; i < repeats; ++i) checked(refresh, program.request(refresh));
  std::printf("%-48s %10.1f %8d\n", "Lists node of a postoffice read again", msSince(start) / repeats, lists);

  // A sheet: the properties verb (its first reply), the page shown, then its apply.
  double openMs = 0, renameMs = 0;
  for (int r = 0; r <= repeats; ++r) {
    const std::string open = R"({"do":"verb","verb":"properties","path":)" + listPath("big", name("rename", r)) + "}";
    start = Clock::now();
    const std::string sheet = std::to_string(sheetOf(checked(open, program.request(open))));
    if (r > 0) openMs += msSince(start);
    const std::string rename = R"({"do":"set","sheet":)" + sheet +
                               R"(,"page":"General","control":"txtName","value":")" + name("renamed", r) + "\"}";
    checked(rename, program.request(rename));
    const std::string apply = R"({"do":"apply","sheet":)" + sheet + "}";
    start = Clock::now();
    checked(apply, program.request(apply));
    if (r > 0) renameMs += msSince(start);
  }
  const std::string renamed = R"({"do":"select","count":100,"path":)" + listPath("big", name("renamed", 0)) + "}";
  if (countOf(checked(renamed, program.request(renamed))) != static_cast<size_t>(members))
    fail(renamed, "a member not moved");
  std::printf("%-48s %10.1f %8d\n", "sheet of a list opened (first reply)", openMs / repeats, members);
  std::printf("%-48s %10.1f %8d\n", "rename of a list through the General page", renameMs / repeats, members);

  if (source != nullptr) {
    program.finish();
    return 0;
  }
  double pageMs = 0, messagesMs = 0;
  for (int r = 0; r <= repeats; ++r) {
    const std::string open = R"({"do":"verb","verb":"properties","path":)" + listPath("many", "notes") + "}";
    const std::string sheet = std::to_string(sheetOf(checked(open, program.request(open))));
    const std::string page = R"({"do":"page","sheet":)" + sheet + R"(,"page":"Messages"})";
    start = Clock::now();
    const zv::Json shown = checked(page, program.request(page));
    if (r > 0) pageMs += msSince(start);
    if (zv::writeJson(shown).find(name("note", lists)) == std::string::npos) fail(page, "an annotation file not listed");
    for (const auto& [control, value] : {std::pair<std::string, std::string>{"chkCustomSub", "1"},
                                         {"cboSubscription", name("note", r + 1) + ".TXT"}}) {
      const std::string set = R"({"do":"set","sheet":)" + sheet + R"(,"page":"Messages","control":")" + control +
                              R"(","value":")" + value + "\"}";
      checked(set, program.request(set));
    }
    const std::string apply = R"({"do":"apply","sheet":)" + sheet + "}";
    start = Clock::now();
    checked(apply, program.request(apply));
    if (r > 0) messagesMs += msSince(start);
  }
  if (testsupport::ReadBytes(config + "/POSTOFFICES/many/LIST.TAB").find("\t1\t" + name("note", repeats + 1) + "\t") ==
      std::string::npos)
    fail("the Messages page's apply", "the notice file not stored");
  std::printf("%-48s %10.1f %8d\n", "Messages page shown (first reply)", pageMs / repeats, lists);
  std::printf("%-48s %10.1f %8d\n", "Messages page applied", messagesMs / repeats, lists);
  program.finish();
  return 0;
}
