// The extensions' nodes and lists over a zvsetup installation: the tree
// each adds below a server, keys and published data, the log lists with
// their prefixes, columns, sizes and sort rules, the postoffice connector's
// queues, the read-only viewer, and the deletes with each answer.
#include <gtest/gtest.h>

#include "admin/services/tests/extension_test_support.h"
#include "testsupport/files.h"

namespace svctest {
namespace {

// Fixture for the tests of this suite. GoogleTest builds a new object for each test, so every test
// starts with its own console_ and with the Logs that freshLogs returns. Within one test the
// console keeps state between requests: the rows a select listed can still be named by later verb
// and activate requests, even when the file behind a row is gone.
class Lists : public ::testing::Test {
 protected:
  void SetUp() override { logs_ = freshLogs(); }
  // The request is put together as text, so path must already be JSON, as serverPath delivers it,
  // and more must be empty or start with a comma. For example, what "verb" with more
  // ,"verb":"refresh" ends as {"do":"verb","path":...,"verb":"refresh"}. Nothing is escaped here.
  Json request(const std::string& what, const std::string& path, const std::string& more = "") {
    return console_(R"({"do":")" + what + R"(","path":)" + path + more + "}");
  }
  Json select(const std::vector<std::string>& below, const std::string& more = "") {
    return request("select", serverPath(below), more);
  }
  // Holds one folder path per service. The tests use them both to create files and to build the
  // texts they expect, so the two cannot drift apart.
  Logs logs_;
  Console console_;
};

// "name|key|tag" of every node below a node of a tree reply.
void flatten(const Json& node, int depth, std::vector<std::string>& out) {
  std::string key = text(node.member("key"));
  // Keys hold a real tab between their parts, which is turned into a backslash and a t to keep the
  // expected lines readable. One character becomes two, hence the search goes on at at + 2, behind
  // the replacement.
  for (size_t at = key.find('\t'); at != std::string::npos; at = key.find('\t', at + 2)) key.replace(at, 1, "\\t");
  // Two spaces per level show the nesting: a node at depth 2, such as Debug below Postoffice's
  // Logs, is indented by four spaces plus those of its parents' offset from the first extension
  // node.
  out.push_back(std::string(static_cast<size_t>(depth) * 2, ' ') + text(node.member("name")) + "|" + key + "|" +
                text(node.member("tag")));
  // Children follow directly after their parent, depth first, so the position of a line together
  // with its indent fixes the place of the node in the tree. A node without a children member
  // would break this loop.
  for (const auto& child : node.member("children")->items) flatten(child, depth + 1, out);
}

// Compares the whole subtree as one list of lines, so a node that is missing, added, renamed or
// moved among its siblings fails the test. The order differs by extension: POP has Debug before
// Activity, while MTA and HTTPMail have Activity first.
TEST_F(Lists, EachExtensionHangsItsNodesBelowItsServerNode) {
  // Each of these nodes is expanded before the tree is requested, and the expected lines contain
  // their children. On a failure node[1], the extension's name, tells which one it was.
  for (const auto& node : {std::vector<std::string>{"Services", "POP", "Logs"}, {"Services", "IMAP", "Logs"},
                           {"Services", "HTTPMail", "Logs"}, {"Connectors", "Postoffice", "Logs"},
                           {"Connectors", "Postoffice", "Queues"}, {"Agents", "MTA", "Logs"}})
    ASSERT_TRUE(ok(request("expand", serverPath(node)))) << node[1];
  Json tree = console_(R"({"do":"tree"})");
  // Points into tree, which therefore has to stay alive and unchanged while server is used.
  const Json* server = nullptr;
  // The first child below "Servers" is taken as the server. The check for null after the loop is
  // an ASSERT because the next lines dereference the pointer.
  for (const auto& child : at(tree, "nodes.0.children").items)
    if (text(child.member("name")) == "Servers") server = &child.member("children")->items.at(0);
  ASSERT_NE(server, nullptr);
  std::vector<std::string> lines;
  for (const auto& child : server->member("children")->items)
    if (text(child.member("name")) != "System") flatten(child, 0, lines);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Connectors|nodConnectors|",
                       "  SMTP|nodSMTP\\tlocalhost|nodSMTP",
                       "  Postoffice|nodSF\\tlocalhost|nodSF",
                       "    Logs|nodLogs|",
                       "      Debug|nodLogSFDebug|",
                       "      Activity|nodLogSFActivity|",
                       "    Queues|nodSFQueue|",
                       "      Inbound|nodSFInbound|",
                       "      Outbound|nodSFOutbound|",
                       "  List Server|nodLS\\tlocalhost|",
                       "  POP Retrieval|nodPOPC\\tlocalhost|nodPOPC",
                       "Agents|nodAgents|",
                       "  MTA|nodMTA\\tlocalhost|nodMTA",
                       "    Logs|nodLogs|",
                       "      Activity|nodLogMTAActivity|",
                       "      Debug|nodLogMTADebug|",
                       "Services|nodServices|",
                       "  Management|nodManagement\\tlocalhost|nodManagement",
                       "  POP|nodPOPS\\tlocalhost|nodPOPS",
                       "    Logs|nodLogs|",
                       "      Debug|nodLogPOPDebug|",
                       "      Activity|nodLogPOPActivity|",
                       "      W3C|nodLogPOPW3C|",
                       "  IMAP|nodIMAP\\tlocalhost|nodIMAP",
                       "    Logs|nodLogs|",
                       "      Debug|nodLogIMAPDebug|",
                       "      Activity|nodLogIMAPActivity|",
                       "      W3C|nodLogIMAPW3C|",
                       "  HTTPMail|nodHTTPMail\\tlocalhost|nodHTTPMail",
                       "    Logs|nodHTTPMailLogs|",
                       "      Activity|nodLogHTTPMailActivity|",
                       "      Debug|nodLogHTTPMailDebug|",
                       "      W3C|nodLogHTTPMailW3C|",
                       "Filters|nodFilters|nodFilters",
                   }));
  // Only the MTA publishes the server again, on its own node.
  EXPECT_EQ(text(&at(request("node", serverPath({"Agents", "MTA"})), "data.SERVER_NAME")), "localhost");
  // The comparison above reads a published name; here the data object must exist and be empty, so
  // a value newly published by POP would show up.
  EXPECT_EQ(at(request("node", serverPath({"Services", "POP"})), "data").members.size(), 0u);
  // The top nodes list their children under one "Name" column.
  Json reply = select({"Connectors", "Postoffice"});
  EXPECT_EQ(column(reply), (std::vector<std::string>{"Logs", "Queues"}));
  EXPECT_EQ(text(&at(reply, "view.columns.0.text")), "Name");
}

// Three kinds of log share one folder, so each list has to pick out its own files by prefix. The
// spellings are mixed on purpose in the files below, and the replies must give each name back
// exactly as it is on disk.
TEST_F(Lists, LogNodesListTheirPrefixInAnyCaseWithSizesAndDates) {
  // The last argument ages the file, a larger number meaning older: this one with 300 comes after
  // the one with 200 in the newest-first reply. The content's length is what the Size column must
  // show, here 10.
  writeFile(logs_.pop + "/POP-Activity-20240101.log", "0123456789", 300);
  writeFile(logs_.pop + "/pop-activity-20240102.log", "01234", 200);
  writeFile(logs_.pop + "/POP-Debug-20240101.log", "debug", 100);
  // W3C logs start with "ex" and have no dash. This file is older (50) than EX240102.LOG (40), so
  // it must come second in the W3C list.
  writeFile(logs_.pop + "/ex240101.log", "w3c", 50);
  writeFile(logs_.pop + "/EX240102.LOG", "w3c!", 40);
  // Matches none of the three prefixes and must not turn up in any of the lists.
  writeFile(logs_.pop + "/notes.txt", "other");
  // The name has the Activity prefix, so only its being a folder can keep it out of the list.
  testsupport::MakeFolder(logs_.pop + "/POP-Activity-folder");
  Json reply = select({"Services", "POP", "Logs", "Activity"});
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(text(&at(reply, "view.tag")), "logitems");
  EXPECT_EQ(at(reply, "view.columns").items.size(), 3u);
  EXPECT_EQ(text(&at(reply, "view.columns.1.text")), "Size");
  // Newest first; subfolders are not listed.
  EXPECT_EQ(column(reply, 0), (std::vector<std::string>{"pop-activity-20240102.log", "POP-Activity-20240101.log"}));
  // Sizes are in the order of the names above: 5 bytes for the newer file, then 10 for the older.
  EXPECT_EQ(column(reply, 1), (std::vector<std::string>{"5", "10"}));
  // The tag carries the full path with the spelling on disk. Row 1 is the older file, since rows
  // count from 0 in the newest-first order.
  EXPECT_EQ(text(&at(reply, "view.rows.1.tag")), logs_.pop + "/POP-Activity-20240101.log");
  EXPECT_EQ(text(&at(reply, "view.rows.1.icon")), "4");
  // Only the length of the date text is checked, not the date itself.
  EXPECT_EQ(column(reply, 2)[0].size(), 19u);
  EXPECT_EQ(column(select({"Services", "POP", "Logs", "Debug"})), (std::vector<std::string>{"POP-Debug-20240101.log"}));
  EXPECT_EQ(column(select({"Services", "POP", "Logs", "W3C"})),
            (std::vector<std::string>{"EX240102.LOG", "ex240101.log"}));
  // Each service its own prefixes.
  writeFile(logs_.httpMail + "/Http-Activity-1.log", "a");
  // Lies in the same folder as the Activity file, so the Activity list below also proves that the
  // Debug prefix is kept apart.
  writeFile(logs_.httpMail + "/HTTP-Debug-1.log", "b");
  reply = select({"Services", "HTTPMail", "Logs", "Activity"});
  EXPECT_EQ(column(reply), (std::vector<std::string>{"Http-Activity-1.log"}));
  // HTTPMail tags its rows with the list's tag first.
  EXPECT_EQ(text(&at(reply, "view.rows.0.tag")), "logitems\t" + logs_.httpMail + "/Http-Activity-1.log");
  writeFile(logs_.connector + "/poc-debug-1.log", "c");
  writeFile(logs_.mta + "/MTA-Activity-1.log", "d");
  EXPECT_EQ(column(select({"Connectors", "Postoffice", "Logs", "Debug"})), (std::vector<std::string>{"poc-debug-1.log"}));
  EXPECT_EQ(column(select({"Agents", "MTA", "Logs", "Activity"})), (std::vector<std::string>{"MTA-Activity-1.log"}));
  // No test file was written for IMAP. The folder exists but holds no match, which gives an empty
  // list and not an error.
  EXPECT_EQ(column(select({"Services", "IMAP", "Logs", "Activity"})), (std::vector<std::string>{}));
  // The services the suite does not have say that nothing reads their settings.
  EXPECT_NE(text(&at(select({"Services", "HTTPMail"}), "view.description")).find("not part of Zelvane on this platform"),
            std::string::npos);
  EXPECT_NE(text(&at(select({"Agents", "MTA", "Logs"}), "view.description")).find("no program here reads"),
            std::string::npos);
  EXPECT_EQ(text(&at(select({"Services", "IMAP"}), "view.description")), "");
}

// The last check sorts a node list by the key 1, which is not one of the column keys. Its rows
// come out as W3C, Debug, Activity, descending by name, whereas the tree has Debug, Activity, W3C.
TEST_F(Lists, ColumnsSortByTheirKindAndATextOutsideItsKindRanksFirst) {
  // Name, size and age all rise or fall together over the three files: a is the smallest and
  // oldest, c the largest and newest. Each ascending sort must therefore give a, b, c, the reverse
  // of the newest-first order a list has without a sort.
  writeFile(logs_.imap + "/IMAP-Activity-a.log", std::string(9, 'x'), 30);
  // The lower-case name tells the two ways of comparing apart: by character codes it would sort
  // behind IMAP-Activity-c.log, without regard to case it belongs between a and c.
  writeFile(logs_.imap + "/imap-activity-b.log", std::string(10, 'x'), 20);
  writeFile(logs_.imap + "/IMAP-Activity-c.log", std::string(100, 'x'), 10);
  const std::vector<std::string> node = {"Services", "IMAP", "Logs", "Activity"};
  // Sizes as numbers (as texts "10" < "100" < "9").
  EXPECT_EQ(column(select(node, R"(,"sort":{"column":"n2"})"), 1), (std::vector<std::string>{"9", "10", "100"}));
  EXPECT_EQ(column(select(node, R"(,"sort":{"column":"n2","descending":true})"), 1),
            (std::vector<std::string>{"100", "10", "9"}));
  // Names without regard to case; dates as dates.
  EXPECT_EQ(column(select(node, R"(,"sort":{"column":"t1"})")),
            (std::vector<std::string>{"IMAP-Activity-a.log", "imap-activity-b.log", "IMAP-Activity-c.log"}));
  EXPECT_EQ(column(select(node, R"(,"sort":{"column":"d3"})")),
            (std::vector<std::string>{"IMAP-Activity-a.log", "imap-activity-b.log", "IMAP-Activity-c.log"}));
  // A node list's rows are scope nodes, compared by their display names: an
  // unknown key leaves the console's order.
  EXPECT_EQ(column(select({"Services", "IMAP", "Logs"}, R"(,"sort":{"column":1,"descending":true})")),
            (std::vector<std::string>{"W3C", "Debug", "Activity"}));
}

// The folder is read from the registry when the node is selected, so one console sees each change
// made between two selects. Every select brings an answer for the message box it is expected to
// raise.
TEST_F(Lists, AMissingFolderAndAnEmptyValueSayWhichPathIsMissing) {
  // The parent folder exists and only its last part does not, yet the message must show the whole
  // stored path.
  setText(kPopKey, "Activity Log Directory", logs_.pop + "/gone");
  Json reply = select({"Services", "POP", "Logs", "Activity"}, R"(,"answers":["ok"])");
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{"Could not find path:\r\n" + logs_.pop + "/gone"}));
  // The request still answers with a view, whose list is empty.
  EXPECT_EQ(at(reply, "view.rows").items.size(), 0u);
  // With the value removed the path is empty, so the message ends right after the line break.
  removeValue(kPopKey, "Activity Log Directory");
  reply = select({"Services", "POP", "Logs", "Activity"}, R"(,"answers":["ok"])");
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{"Could not find path:\r\n"}));
  // A folder named relative to wherever the console runs is no folder.
  setText(kPopKey, "Activity Log Directory", ".");
  // The folder "." exists in whatever directory the process runs, so a mere test for existence
  // would accept it. The prompt shows that the relative path is refused, and it is shown as
  // stored.
  reply = select({"Services", "POP", "Logs", "Activity"}, R"(,"answers":["ok"])");
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{"Could not find path:\r\n."}));
}

// The size column belongs to the message, not to the command file that names the row. So the
// expected sizes come from the message texts passed to queueItem.
TEST_F(Lists, ConnectorQueuesListCommandFilesWithTheirMessagesSizes) {
  // The node is called Outbound while its folder is called Outgoing; the Inbound node and its
  // folder share their name.
  const std::string outgoing = treetest::store().queues + "/SF/Outgoing";
  const std::string inbound = treetest::store().queues + "/SF/Inbound";
  treetest::queueItem(outgoing, "A1.MAI", "Status=UnDelivered\r\n", "0123456789");
  // Passing nullptr leaves the item without a message file, which has to count as 0 and not drop
  // the row.
  treetest::queueItem(outgoing, "B2.MAI", "Status=UnDelivered\r\n", nullptr);
  // Queue lists do not filter by name, so this file is listed as well. Its own 11 bytes must not
  // appear as its size: it has no message, so the column shows 0.
  writeFile(outgoing + "/notes.txt", "not an item");
  testsupport::MakeFolder(inbound + "/Messages");
  Json reply = select({"Connectors", "Postoffice", "Queues", "Outbound"});
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(text(&at(reply, "view.tag")), "queueitems");
  // Every file in folder order; a missing message file counts 0.
  EXPECT_EQ(column(reply), (std::vector<std::string>{"A1.MAI", "B2.MAI", "notes.txt"}));
  EXPECT_EQ(column(reply, 1), (std::vector<std::string>{"10", "0", "0"}));
  EXPECT_EQ(text(&at(reply, "view.rows.0.icon")), "5");
  // Only the messages subfolder: nothing.
  EXPECT_EQ(at(select({"Connectors", "Postoffice", "Queues", "Inbound"}), "view.rows").items.size(), 0u);
  // Queue items are never deleted.
  reply = request("verb", serverPath({"Connectors", "Postoffice", "Queues", "Outbound"}),
                  R"(,"rows":["A1.MAI"],"verb":"delete")");
  EXPECT_FALSE(ok(reply));
  // Looks at the disk too, since a refused request alone would not prove that the file was left in
  // place.
  EXPECT_TRUE(testsupport::Exists(outgoing + "/A1.MAI"));
  // A queue folder that is not there.
  testsupport::FreshFolder(treetest::store().queues + "/SF");
  reply = select({"Connectors", "Postoffice", "Queues", "Inbound"}, R"(,"answers":["ok"])");
  // FreshFolder has emptied SF, so the Inbound folder made above is gone. The message spells the
  // folder "inbound" in lower case, although the test created it as "Inbound".
  EXPECT_EQ(promptTexts(reply),
            (std::vector<std::string>{"Could not find path:\r\n" + treetest::store().queues + "/SF/inbound"}));
}

// A row is opened from the list made by the last select, not from the folder as it is now. That
// makes it possible to remove the file in between and see how each extension reacts.
TEST_F(Lists, ADoubleClickShowsTheLogInTheViewerUnlessItVanished) {
  writeFile(logs_.pop + "/POP-Debug-1.log", "line one\r\nline two\r\n");
  writeFile(logs_.httpMail + "/HTTP-Debug-1.log", "http log\r\n");
  const std::string pop = serverPath({"Services", "POP", "Logs", "Debug"});
  // Lists the rows first, because activate names a row by the text of its first column.
  console_(R"({"do":"select","path":)" + pop + "}");
  Json reply = request("activate", pop, R"(,"rows":["POP-Debug-1.log"])");
  // An ASSERT, as the following lines read prompt 0.
  ASSERT_EQ(at(reply, "prompts").items.size(), 1u) << zv::writeJson(reply);
  EXPECT_EQ(text(prompt(reply, 0).member("kind")), "view");
  EXPECT_EQ(text(prompt(reply, 0).member("file")), "POP-Debug-1.log");
  // The viewer gets the text unchanged, with both CRLF line ends.
  EXPECT_EQ(text(prompt(reply, 0).member("text")), "line one\r\nline two\r\n");
  // Gone since the list was made: the frame says so, HTTPMail does nothing.
  removeFile(logs_.pop + "/POP-Debug-1.log");
  // No select comes between the removal and this request, so the console still knows the row and
  // tries to open the missing file.
  reply = request("activate", pop, R"(,"rows":["POP-Debug-1.log"],"answers":["ok"])");
  ASSERT_EQ(promptTexts(reply).size(), 1u);
  // Finding the text at position 0 means that the message starts with it. What follows the prefix
  // is left open.
  EXPECT_EQ(promptTexts(reply)[0].rfind("ResultViews_ListItemDblClick: ", 0), 0u) << promptTexts(reply)[0];
  const std::string http = serverPath({"Services", "HTTPMail", "Logs", "Debug"});
  console_(R"({"do":"select","path":)" + http + "}");
  EXPECT_EQ(text(prompt(request("activate", http, R"(,"rows":["HTTP-Debug-1.log"])"), 0).member("text")), "http log\r\n");
  removeFile(logs_.httpMail + "/HTTP-Debug-1.log");
  EXPECT_EQ(at(request("activate", http, R"(,"rows":["HTTP-Debug-1.log"])"), "prompts").items.size(), 0u);
}

// Answers are used in the order of the prompts: the first goes to the question, the second, where
// given, to the message about a failure. Deleting one file and deleting several take different
// boxes, with yes/no for one and ok/cancel for more.
TEST_F(Lists, DeletesAskFirstAndListTheFolderAgain) {
  for (const char* name : {"POP-Activity-1.log", "POP-Activity-2.log", "POP-Activity-3.log", "POP-Activity-4.log"})
    writeFile(logs_.pop + "/" + name, "x");
  const std::string node = serverPath({"Services", "POP", "Logs", "Activity"});
  console_(R"({"do":"select","path":)" + node + "}");
  // Both arguments are JSON arrays given as text. The closing brace is added by request, so the
  // text here must end with the answers.
  auto remove = [&](const std::string& rows, const std::string& answers) {
    return request("verb", node, R"(,"verb":"delete","rows":)" + rows + R"(,"answers":)" + answers);
  };
  // No keeps it; Yes deletes it (a read-only file too).
  Json reply = remove(R"(["POP-Activity-1.log"])", R"(["no"])");
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{"Are you sure you want to delete this log file?"}));
  EXPECT_EQ(text(prompt(reply, 0).member("buttons")), "yesno");
  EXPECT_TRUE(testsupport::Exists(logs_.pop + "/POP-Activity-1.log"));
  // Mode 0400 takes away the right to write to the file. POSIX removes a file by the rights on its
  // folder, so the delete can still succeed, and the single prompt counted below shows that no
  // failure message followed.
  chmod((logs_.pop + "/POP-Activity-1.log").c_str(), 0400);
  reply = remove(R"(["POP-Activity-1.log"])", R"(["yes"])");
  EXPECT_EQ(promptTexts(reply).size(), 1u);
  EXPECT_FALSE(testsupport::Exists(logs_.pop + "/POP-Activity-1.log"));
  // A file gone meanwhile: the path it looked for.
  console_(R"({"do":"select","path":)" + node + "}");
  // Removed after the select, so the row is still listed while its file is missing.
  removeFile(logs_.pop + "/POP-Activity-2.log");
  reply = remove(R"(["POP-Activity-2.log"])", R"(["yes","ok"])");
  EXPECT_EQ(promptTexts(reply).back(), "Unable to delete the log file: " + logs_.pop + "/POP-Activity-2.log");
  // Several: Cancel keeps them, OK deletes all it can and tells once.
  reply = remove(R"(["POP-Activity-3.log","POP-Activity-4.log"])", R"(["cancel"])");
  // This is the box for several files; its title is checked here and its wording below.
  EXPECT_EQ(text(prompt(reply, 0).member("title")), "Delete");
  EXPECT_TRUE(testsupport::Exists(logs_.pop + "/POP-Activity-3.log"));
  // The new file must be listed by the following select before it is removed, or the console would
  // have no row of that name to delete.
  writeFile(logs_.pop + "/POP-Activity-5.log", "x");
  console_(R"({"do":"select","path":)" + node + "}");
  removeFile(logs_.pop + "/POP-Activity-5.log");
  // The missing file stands in the middle on purpose. That POP-Activity-4.log is gone afterwards
  // proves that the deletion goes on after a failure, and the two prompts prove that the failure
  // is told only at the end.
  reply = remove(R"(["POP-Activity-3.log","POP-Activity-5.log","POP-Activity-4.log"])", R"(["ok","ok"])");
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{"Are you sure you wish to delete these log files?",
                                                          "Could not delete all the log files you selected. They "
                                                          "may be in use."}));
  EXPECT_FALSE(testsupport::Exists(logs_.pop + "/POP-Activity-3.log"));
  EXPECT_FALSE(testsupport::Exists(logs_.pop + "/POP-Activity-4.log"));
  // Files 1, 3 and 4 were deleted through the console, 2 and 5 by the test, so nothing with this
  // prefix is left to list.
  EXPECT_EQ(at(console_(R"({"do":"select","path":)" + node + "}"), "view.rows").items.size(), 0u);
  // The connector and the agent say it without the path.
  writeFile(logs_.connector + "/POC-Activity-1.log", "x");
  const std::string connector = serverPath({"Connectors", "Postoffice", "Logs", "Activity"});
  console_(R"({"do":"select","path":)" + connector + "}");
  // Again the file vanishes after the listing, to force the failure whose wording is compared
  // below.
  removeFile(logs_.connector + "/POC-Activity-1.log");
  reply = request("verb", connector, R"(,"verb":"delete","rows":["POC-Activity-1.log"],"answers":["yes","ok"])");
  EXPECT_EQ(promptTexts(reply).back(), "Unable to delete log file.");
}

// Whether a node or row has property pages is found out by asking for the sheet: an accepted
// request counts as "sheet", a refused one as "none".
TEST_F(Lists, VerbsAndPagesOfTheNodes) {
  writeFile(logs_.mta + "/MTA-Debug-1.log", "x");
  auto verbsOf = [&](const std::string& path, const std::string& rows = "") {
    // The properties verb is offered exactly when the node has pages.
    Json reply = request("verb", path, rows + R"(,"verb":"properties")");
    return ok(reply) ? std::string("sheet") : std::string("none");
  };
  EXPECT_EQ(verbsOf(serverPath({"Agents", "MTA"})), "sheet");
  EXPECT_EQ(verbsOf(serverPath({"Agents", "MTA", "Logs"})), "none");
  // The row passed in the next request has to come from a list, so the node is selected first.
  console_(R"({"do":"select","path":)" + serverPath({"Agents", "MTA", "Logs", "Debug"}) + "}");
  EXPECT_EQ(verbsOf(serverPath({"Agents", "MTA", "Logs", "Debug"}), R"(,"rows":["MTA-Debug-1.log"])"), "none");
  // The sheets' pages in order, the server of the node in the pages' context.
  auto titles = [&](const std::vector<std::string>& node) {
    std::vector<std::string> out;
    // The sheet's reply already holds all pages with their titles, so none of them has to be
    // opened.
    Json reply = request("verb", serverPath(node), R"(,"verb":"properties")");
    for (const auto& page : at(reply, "sheet.pages").items) out.push_back(text(page.member("title")));
    // Each sheet is closed again by its id, after the titles were copied out of the reply. The id
    // goes in as a number without quotes.
    console_(R"({"do":"cancel","sheet":)" + std::to_string(sheetId(reply)) + "}");
    return out;
  };
  EXPECT_EQ(titles({"Services", "POP"}), (std::vector<std::string>{"General", "Advanced", "Logging"}));
  EXPECT_EQ(titles({"Services", "IMAP"}), (std::vector<std::string>{"General", "Logging"}));
  EXPECT_EQ(titles({"Services", "HTTPMail"}), (std::vector<std::string>{"General", "Logging"}));
  EXPECT_EQ(titles({"Connectors", "Postoffice"}), (std::vector<std::string>{"General", "Logging"}));
  EXPECT_EQ(titles({"Agents", "MTA"}), (std::vector<std::string>{"General"}));
  // Refresh lists the folder again.
  const std::string debug = serverPath({"Agents", "MTA", "Logs", "Debug"});
  console_(R"({"do":"select","path":)" + debug + "}");
  // Written after the list was made, so the first list cannot contain it.
  writeFile(logs_.mta + "/MTA-Debug-2.log", "x");
  ASSERT_TRUE(ok(request("verb", debug, R"(,"verb":"refresh")")));
  EXPECT_EQ(column(console_(R"({"do":"select","path":)" + debug + "}")).size(), 2u);
}

}  // namespace
}  // namespace svctest
