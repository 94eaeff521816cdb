// Message item lists: a listing in index order with its position, listings
// through a caller's stylesheet (and those it must not run), the counts of
// all, new and unread items with and without an open listing, item files
// moved in 8192-byte chunks, and the message file search.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "store/api/message_files.h"
#include "store/index/message_lists.h"
#include "store/tests/store_test_home.h"
#include "store/xml/xml_document.h"
#include "store/xml/xml_transform.h"

namespace zv::store {
namespace {

using storetest::MailRoot;
using storetest::ReadBytes;
using storetest::WriteBytes;

// The three elements differ in what they lack, so each count has its own answer. A is read and
// carries \RECENT, B has READ 0 and no FLAGSTATUS, and C has neither READ nor UID but carries
// \RECENT beside \SEEN. That gives 3 items in all, 2 new (A and C) and 1 unread (B). Change an
// element and the numbers in the count tests change with it.
constexpr const char* kInboxIndex =
    "<BASEELEMENT LASTUID=\"3\">"
    "<ELEMENT ID=\"A.MAI\" UID=\"1\"><READ>1</READ><FLAGSTATUS>\\RECENT</FLAGSTATUS></ELEMENT>"
    "<ELEMENT ID=\"B.MAI\" UID=\"2\"><READ>0</READ></ELEMENT>"
    "<ELEMENT ID=\"C.MAI\"><FLAGSTATUS>\\SEEN \\RECENT</FLAGSTATUS></ELEMENT>"
    "</BASEELEMENT>";

class MessageLists : public ::testing::Test {
 protected:
  void SetUp() override {
    storetest::FreshPostoffice({"MAILROOT/M/Inbox"});
    WriteBytes(MailRoot() + "/P/MAILROOT/M/Inbox/_index.xml", kInboxIndex);
    // A zeroed query has no stylesheet and no rescan, so a test that sets neither gets the index
    // as it stands.
    memset(&query, 0, sizeof query);
    strcpy(query.Postoffice, "P");
    strcpy(query.Mailbox, "M");
    strcpy(query.FolderPath, "\\Inbox");
  }
  // The open listing is kept per thread, not in the query or the item. Tests run on one thread, so
  // a listing left open here would answer the next test's counts.
  void TearDown() override { MessageItemFindClose(); }
  MessageListQuery query;
  MessageItemRecord item;
};

// FindFirst opens the listing and also delivers its first item, so the first FindNext already
// gives the second.
TEST_F(MessageLists, ListsInIndexOrderAndPositionMoves) {
  ASSERT_EQ(MessageItemFindFirst(query, item), 1);
  EXPECT_STREQ(item.ID, "A.MAI");
  EXPECT_EQ(item.UID, 1);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(std::string(item.XML).rfind("<ELEMENT ID=\"A.MAI\" UID=\"1\"><READ>1</READ>", 0), 0u) << item.XML;
  ASSERT_EQ(MessageItemFindNext(item), 1);
  EXPECT_STREQ(item.ID, "B.MAI");
  // The position is the zero-based place of the item the next FindNext delivers: 0 gives A.MAI
  // again and 2 gives C.MAI.
  MessageItemListSetPosition(0);
  ASSERT_EQ(MessageItemFindNext(item), 1);
  EXPECT_STREQ(item.ID, "A.MAI");
  MessageItemListSetPosition(2);
  ASSERT_EQ(MessageItemFindNext(item), 1);
  EXPECT_STREQ(item.ID, "C.MAI");
  // C.MAI has no UID attribute, which reads as 0 and is no failure.
  EXPECT_EQ(item.UID, 0);
  EXPECT_EQ(MessageItemFindNext(item), 0);
  // Asking again past the end stays at 0 and doesn't start over.
  EXPECT_EQ(MessageItemFindNext(item), 0);

  // Another thread has a listing of its own.
  ASSERT_EQ(MessageItemFindFirst(query, item), 1);
  // The lambda shares item by reference, which is sound because the thread is joined before item
  // is used again. The new thread has opened nothing and gets 0, while this thread's listing still
  // stands after A.MAI and goes on to B.MAI.
  std::thread([&] { EXPECT_EQ(MessageItemFindNext(item), 0); }).join();
  ASSERT_EQ(MessageItemFindNext(item), 1);
  EXPECT_STREQ(item.ID, "B.MAI");
}

// With no listing open, the counts come from the index of the folder named in the query, and a
// folder that can't be found counts as 0.
TEST_F(MessageLists, CountsAllNewAndUnread) {
  EXPECT_EQ(MessageItemListGetLength(query), 3);
  EXPECT_EQ(MessageItemListGetNewLength(query), 2);
  EXPECT_EQ(MessageItemListGetUnReadLength(query), 1);  // C has no READ
  strcpy(query.FolderPath, "\\Missing");
  EXPECT_EQ(MessageItemListGetLength(query), 0);
  // A path that climbs out of the mailbox answers like a missing folder, both for a count and for
  // opening a listing.
  strcpy(query.FolderPath, "\\..\\..\\M");
  EXPECT_EQ(MessageItemListGetLength(query), 0);
  EXPECT_EQ(MessageItemFindFirst(query, item), 0);

  // An open listing answers, and a new count narrows it.
  strcpy(query.FolderPath, "\\Inbox");
  ASSERT_EQ(MessageItemFindFirst(query, item), 1);
  EXPECT_EQ(MessageItemListGetLength(query), 3);
  // Counting new items drops B.MAI from the open listing, leaving A.MAI and C.MAI. A.MAI was
  // already delivered, so the next item is C.MAI and then the listing ends. The plain length above
  // leaves the listing as it was.
  EXPECT_EQ(MessageItemListGetNewLength(query), 2);
  ASSERT_EQ(MessageItemFindNext(item), 1);
  EXPECT_STREQ(item.ID, "C.MAI");
  EXPECT_EQ(MessageItemFindNext(item), 0);
}

// Every ID and XML text of a listing, for tests that compare whole listings.
struct Listed {
  // Runs parallel to xml: entry i of both comes from the same item.
  std::vector<std::string> ids;
  std::vector<std::string> xml;
};

// Reads to the end, which also closes the listing, so a count made afterwards answers from the
// index. A listing that can't be opened gives an empty result rather than an error, and the tests
// of refused stylesheets rely on that.
Listed listAll(const MessageListQuery& query) {
  Listed listed;
  MessageItemRecord item;
  for (int more = MessageItemFindFirst(query, item); more; more = MessageItemFindNext(item)) {
    listed.ids.push_back(item.ID);
    listed.xml.push_back(item.XML);
  }
  return listed;
}

// Wrats top-level XSLT elements in a version 1.0 root that binds the xsl prefix. The text has no
// encoding declaration.
std::string stylesheet(const std::string& body) {
  return "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">" + body +
         "</xsl:stylesheet>";
}

// not(READ='1') is also true where READ is missing, so C.MAI stays beside B.MAI. READ!='1' would
// need a READ element to compare and would lose C.MAI.
const std::string kKeepNotRead = stylesheet(
    "<xsl:template match=\"/BASEELEMENT\"><BASEELEMENT>"
    "<xsl:copy-of select=\"ELEMENT[not(READ='1')]\"/></BASEELEMENT></xsl:template>");

// The fatal assertion leaves only this helper, not the calling test. Its strict bound keeps at
// least one zero byte behind the text, and clearing the field first removes the tail of a longer
// stylesheet set before.
void setStylesheet(MessageListQuery& query, const std::string& text) {
  ASSERT_LT(text.size(), sizeof query.Stylesheet);
  memset(query.Stylesheet, 0, sizeof query.Stylesheet);
  memcpy(query.Stylesheet, text.data(), text.size());
}

TEST_F(MessageLists, StylesheetChoosesTheElements) {
  setStylesheet(query, kKeepNotRead);
  Listed listed = listAll(query);
  EXPECT_EQ(listed.ids, (std::vector<std::string>{"B.MAI", "C.MAI"}));
  ASSERT_EQ(listed.xml.size(), 2u);
  // An item's XML is the bare element as the stylesheet put it out, with no declaration and no
  // added white space.
  EXPECT_EQ(listed.xml[0], "<ELEMENT ID=\"B.MAI\" UID=\"2\"><READ>0</READ></ELEMENT>");

  // The field need not end in a terminator.
  memset(query.Stylesheet, ' ', sizeof query.Stylesheet);
  memcpy(query.Stylesheet, kKeepNotRead.data(), kKeepNotRead.size());
  EXPECT_EQ(listAll(query).ids, (std::vector<std::string>{"B.MAI", "C.MAI"}));

  // The index itself is left as it was.
  memset(query.Stylesheet, 0, sizeof query.Stylesheet);
  // A.MAI is back once the stylesheet is gone, so the two filtered listings removed it from their
  // own output only.
  EXPECT_EQ(listAll(query).ids, (std::vector<std::string>{"A.MAI", "B.MAI", "C.MAI"}));
}

// The sort is numeric and descending, which puts UID 2 before UID 1. C.MAI has no UID, so its key
// is not a number; XSLT orders that before all numbers when ascending, and therefore last here.
TEST_F(MessageLists, StylesheetRenamesAndReorders) {
  setStylesheet(query, stylesheet("<xsl:template match=\"/\"><BASEELEMENT>"
                                  "<xsl:for-each select=\"BASEELEMENT/ELEMENT\">"
                                  "<xsl:sort select=\"@UID\" data-type=\"number\" order=\"descending\"/>"
                                  "<ELEMENT ID=\"{@ID}\" UID=\"{@UID}\"><FLAGS><xsl:value-of select=\"FLAGSTATUS\"/>"
                                  "</FLAGS></ELEMENT></xsl:for-each></BASEELEMENT></xsl:template>"));
  Listed listed = listAll(query);
  EXPECT_EQ(listed.ids, (std::vector<std::string>{"B.MAI", "A.MAI", "C.MAI"}));
  // Values the source lacks come out empty, not left out: B.MAI has no FLAGSTATUS and gets an
  // empty FLAGS element, and C.MAI gets an empty UID attribute.
  EXPECT_EQ(listed.xml,
            (std::vector<std::string>{"<ELEMENT ID=\"B.MAI\" UID=\"2\"><FLAGS/></ELEMENT>",
                                      "<ELEMENT ID=\"A.MAI\" UID=\"1\"><FLAGS>\\RECENT</FLAGS></ELEMENT>",
                                      "<ELEMENT ID=\"C.MAI\" UID=\"\"><FLAGS>\\SEEN \\RECENT</FLAGS></ELEMENT>"}));

  // Windows-1252 text in the stylesheet reaches the listing as such.
  setStylesheet(query, stylesheet("<xsl:template match=\"/\"><BASEELEMENT><ELEMENT ID=\"caf\xE9\"/></BASEELEMENT>"
                                  "</xsl:template>"));
  EXPECT_EQ(listAll(query).ids, (std::vector<std::string>{"caf\xE9"}));
}

// While a listing is open, the counts look at what the stylesheet produced and not at the index,
// which still holds 3 items.
TEST_F(MessageLists, CountsAnswerFromTheStylesheetsOutput) {
  setStylesheet(query, kKeepNotRead);
  ASSERT_EQ(MessageItemFindFirst(query, item), 1);
  EXPECT_STREQ(item.ID, "B.MAI");
  EXPECT_EQ(MessageItemListGetLength(query), 2);
  EXPECT_EQ(MessageItemListGetUnReadLength(query), 1);  // B; C has no READ
  EXPECT_EQ(MessageItemListGetNewLength(query), 1);     // C; A was left out
  // The new count has narrowed the listing to C.MAI, so position 0 now means C.MAI, although B.MAI
  // was delivered first.
  MessageItemListSetPosition(0);
  ASSERT_EQ(MessageItemFindNext(item), 1);
  EXPECT_STREQ(item.ID, "C.MAI");
  EXPECT_EQ(MessageItemFindNext(item), 0);
  // Closed: the counts are the index's again.
  EXPECT_EQ(MessageItemListGetNewLength(query), 2);
}

// Stylesheets that must list nothing: not XML, not a stylesheet, a failed
// transformation, and every road to a file or the network. None may show
// what the files hold, leave a file behind, or print anything.
TEST_F(MessageLists, UnusableOrForbiddenStylesheetsListNothing) {
  std::string folder = storetest::FreshFolder("stylesheet-secrets");
  WriteBytes(folder + "/secret.xml", "<SECRET>hidden-words</SECRET>");
  // This stylesheet lists an item by itself, so an include or import that was followed would show
  // up as a non-empty listing.
  WriteBytes(folder + "/secret.xsl",
             stylesheet("<xsl:template match=\"/\"><BASEELEMENT><ELEMENT ID=\"hidden-words\"/></BASEELEMENT>"
                        "</xsl:template>"));
  // One target lies in a folder that exists and the other in one that doesn't, because a writer
  // might also create missing folders on the way.
  const std::string written = folder + "/written.xml";
  const std::string made = folder + "/made/out.xml";
  // The braces make the ID an attribute value template: if document() could read the file, the ID
  // would be the secret's text.
  const std::string copySecret = "<xsl:template match=\"/\"><BASEELEMENT><ELEMENT ID=\"{document('" + folder +
                                 "/secret.xml')/SECRET}\"/></BASEELEMENT></xsl:template>";
  struct Case {
    const char* what;
    std::string text;
  };
  // Many of the forbidden cases would still put out an ELEMENT if only the forbidden step were
  // skipped. A blocked document() giving nothing would leave an item with an empty ID, and a
  // blocked write would leave item X. An empty listing therefore means that the whole
  // transformation failed. The endless recursion must be stopped by a limit, or the test would not
  // come back.
  const Case cases[] = {
      {"not well-formed", "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"},
      {"not XML", "hello"},
      {"no stylesheet", "<BASEELEMENT><ELEMENT ID=\"X\"/></BASEELEMENT>"},
      {"bad expression", stylesheet("<xsl:template match=\"/\"><xsl:value-of select=\"ELEMENT[[\"/></xsl:template>")},
      {"bad pattern", stylesheet("<xsl:template match=\"ELEMENT[\"/>")},
      {"unknown function", stylesheet("<xsl:template match=\"/\"><xsl:value-of select=\"nothing()\"/></xsl:template>")},
      {"unknown instruction", stylesheet("<xsl:template match=\"/\"><xsl:frobnicate/></xsl:template>")},
      {"endless recursion", stylesheet("<xsl:template match=\"/\"><xsl:call-template name=\"r\"/></xsl:template>"
                                       "<xsl:template name=\"r\"><xsl:call-template name=\"r\"/></xsl:template>")},
      {"terminating message",
       stylesheet("<xsl:template match=\"/\"><xsl:message terminate=\"yes\">stop</xsl:message></xsl:template>")},
      {"document() of a file", stylesheet(copySecret)},
      {"document() of a file URL",
       stylesheet("<xsl:template match=\"/\"><BASEELEMENT><ELEMENT ID=\"{document('file://" + folder +
                  "/secret.xml')/SECRET}\"/></BASEELEMENT></xsl:template>")},
      {"document() of /etc/passwd",
       stylesheet("<xsl:template match=\"/\"><BASEELEMENT><ELEMENT ID=\"{document('/etc/passwd')}\"/></BASEELEMENT>"
                  "</xsl:template>")},
      {"document() over the network",
       stylesheet("<xsl:template match=\"/\"><BASEELEMENT><ELEMENT ID=\"{document('http://127.0.0.1:9/x.xml')}\"/>"
                  "</BASEELEMENT></xsl:template>")},
      {"xsl:include", stylesheet("<xsl:include href=\"" + folder + "/secret.xsl\"/>")},
      {"xsl:import", stylesheet("<xsl:import href=\"" + folder + "/secret.xsl\"/>")},
      {"external entity", "<!DOCTYPE xsl:stylesheet [<!ENTITY e SYSTEM \"" + folder + "/secret.xml\">]>" +
                              stylesheet("<xsl:template match=\"/\"><BASEELEMENT><ELEMENT ID=\"x\">&e;</ELEMENT>"
                                         "</BASEELEMENT></xsl:template>")},
      {"writing a file",
       stylesheet("<xsl:template match=\"/\"><xsl:document href=\"" + written +
                  "\"><BASEELEMENT/></xsl:document><BASEELEMENT><ELEMENT ID=\"X\"/></BASEELEMENT></xsl:template>")},
      {"writing into a new folder",
       stylesheet("<xsl:template match=\"/\"><xsl:document href=\"" + made +
                  "\"><BASEELEMENT/></xsl:document><BASEELEMENT><ELEMENT ID=\"X\"/></BASEELEMENT></xsl:template>")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setStylesheet(query, c.text);
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    // Only the listing runs under capture. Both streams are fetched before the first expectation,
    // so that the test framework's own failure messages are not swallowed or counted as output.
    Listed listed = listAll(query);
    std::string printed = ::testing::internal::GetCapturedStdout();
    printed += ::testing::internal::GetCapturedStderr();
    // The message is built only when the expectation fails, which means there is at least one ID,
    // so reading the first one is in range.
    EXPECT_TRUE(listed.ids.empty()) << listed.ids.size() << " items, first " << listed.ids[0];
    EXPECT_EQ(printed, "");
    EXPECT_FALSE(storetest::Exists(written));
    EXPECT_FALSE(storetest::Exists(folder + "/made"));
  }
  // A listing that failed is closed: the counts are the index's.
  EXPECT_EQ(MessageItemListGetLength(query), 3);
}

TEST_F(MessageLists, TransformLeavesItsInputAlone) {
  xml::XmlDocumentRef index(xml::XmlDocument::Create());
  ASSERT_EQ(index->LoadFile(MailRoot() + "/P/MAILROOT/M/Inbox/_index.xml"), xml::LoadStatus::Loaded);
  std::string before = index->SaveText();
  // The last template copies every node and attribute. The pattern with a predicate has the higher
  // default priority in XSLT, so A.MAI meets the empty template and vanishes with its content: 2
  // elements come out while the input keeps its 3. Stripping white space is asked for as well,
  // since it concerns the source tree itself.
  xml::XmlDocumentRef output = xml::TransformDocument(
      *index.get(), stylesheet("<xsl:strip-space elements=\"*\"/><xsl:template match=\"ELEMENT[@ID='A.MAI']\"/>"
                               "<xsl:template match=\"@*|node()\"><xsl:copy>"
                               "<xsl:apply-templates select=\"@*|node()\"/></xsl:copy></xsl:template>"));
  ASSERT_TRUE(output);
  // Nodes of the result must lead back to the result's own document object, not to the input's.
  EXPECT_EQ(xml::XmlDocument::OwnerOf(output->DocumentElement()), output.get());
  EXPECT_EQ(output->ElementCount(), 2);
  EXPECT_EQ(index->SaveText(), before);
  // The loaded document must also still count as unchanged against its file, not merely save to
  // the same text.
  EXPECT_TRUE(index->MatchesItsFile());
  EXPECT_EQ(index->ElementCount(), 3);
  // An empty stylesheet gives an empty reference, so callers have to test the result before using
  // it.
  EXPECT_FALSE(xml::TransformDocument(*index.get(), ""));
}

// Neither folder is given an index. Contacts gets its item from the card file found in it, while
// the same card in Calendar must list nothing, even when a rescan is asked for.
TEST_F(MessageLists, CalendarIsNotRebuiltByTheContactScan) {
  const char* card = "BEGIN:VCARD\r\nFN:Al\r\nEND:VCARD\r\n";
  storetest::MakeFolder(MailRoot() + "/P/MAILROOT/M/Calendar");
  storetest::MakeFolder(MailRoot() + "/P/MAILROOT/M/Contacts");
  WriteBytes(MailRoot() + "/P/MAILROOT/M/Calendar/A.VCF", card);
  WriteBytes(MailRoot() + "/P/MAILROOT/M/Contacts/A.VCF", card);
  strcpy(query.FolderPath, "\\Contacts");
  EXPECT_EQ(listAll(query).ids, (std::vector<std::string>{"A.VCF"}));
  // The two spellings differ in slash and in case, so the exception for the calendar can't depend
  // on one exact string.
  for (const char* path : {"\\Calendar", "/calendar"}) {
    SCOPED_TRACE(path);
    strcpy(query.FolderPath, path);
    query.Rescan = 1;
    EXPECT_TRUE(listAll(query).ids.empty());
  }
}

TEST_F(MessageLists, ItemFilesMoveInChunks) {
  std::string body(20000, '\0');
  // The letters repeat every 26 bytes and 8192 is 315 times 26 plus 2, so the three chunks start
  // with a, c and e. Swapped or repeated chunks would not compare equal.
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
  MessageItemBLOBChunk chunk;
  memset(&chunk, 0, sizeof chunk);
  strcpy(chunk.Postoffice, "P");
  strcpy(chunk.Mailbox, "M");
  strcpy(chunk.FolderPath, "\\Inbox");
  strcpy(chunk.ItemFileName, "X.MAI");
  // With a file already there, a first chunk that appended would leave this text in front of the
  // body.
  WriteBytes(MailRoot() + "/P/MAILROOT/M/Inbox/X.MAI", "old content that is longer than nothing");

  // The offsets are 0, 8192 and 16384, with 8192, 8192 and 3616 bytes. The first call starts the
  // file afresh and the later ones append, so the order of calls is the order of the bytes.
  for (size_t done = 0; done < body.size(); done += 8192) {
    size_t n = std::min<size_t>(8192, body.size() - done);
    memcpy(chunk.Data, body.data() + done, n);
    chunk.ByteCount = static_cast<int32_t>(n);
    EXPECT_EQ(done == 0 ? MessageItemBLOBWriteFirstChunk(chunk) : MessageItemBLOBWriteNextChunk(chunk), 1);
  }
  EXPECT_EQ(ReadBytes(MailRoot() + "/P/MAILROOT/M/Inbox/X.MAI"), body);

  // The return value is 0 here and also for the missing file below. The size comes back in
  // ByteCount, 20000 here and 0 there.
  EXPECT_EQ(MessageItemBLOBGetSize(chunk), 0);
  EXPECT_EQ(chunk.ByteCount, 20000);
  std::string read;
  std::vector<int> sizes;
  // The same record names the file and receives the data, so its name fields must stay as they are
  // between calls while Data and ByteCount are overwritten.
  for (int more = MessageItemBLOBGetFirstChunk(chunk); more; more = MessageItemBLOBGetNextChunk(chunk)) {
    sizes.push_back(chunk.ByteCount);
    // Data has no terminator, so ByteCount is the only measure of how much of it is valid.
    read.append(reinterpret_cast<char*>(chunk.Data), chunk.ByteCount);
  }
  EXPECT_EQ(sizes, (std::vector<int>{8192, 8192, 3616}));
  EXPECT_EQ(read, body);

  strcpy(chunk.ItemFileName, "NONE.MAI");
  EXPECT_EQ(MessageItemBLOBGetSize(chunk), 0);
  EXPECT_EQ(chunk.ByteCount, 0);
  EXPECT_EQ(MessageItemBLOBGetFirstChunk(chunk), 0);
  // Writes that cannot land say so.
  strcpy(chunk.FolderPath, "\\Missing");
  // One byte is a valid count, which leaves the missing folder as the only reason to fail.
  chunk.ByteCount = 1;
  EXPECT_EQ(MessageItemBLOBWriteFirstChunk(chunk), 0);
  EXPECT_EQ(MessageItemBLOBWriteNextChunk(chunk), 0);
  strcpy(chunk.FolderPath, "\\Inbox");
  // The item name must be a plain file name; one that leads to another folder is refused.
  strcpy(chunk.ItemFileName, "../escape.MAI");
  EXPECT_EQ(MessageItemBLOBWriteFirstChunk(chunk), 0);
  strcpy(chunk.ItemFileName, "Y.MAI");
  // More than the 8192 bytes of a chunk: the count is checked before that many bytes are taken
  // from Data.
  chunk.ByteCount = 9000;
  EXPECT_EQ(MessageItemBLOBWriteFirstChunk(chunk), 0);
}

// The message file search over a folder of the mail root.
class MessageFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    storetest::FreshPostoffice({"MAILROOT/M/Inbox/Sub"});
    inbox = MailRoot() + "/P/MAILROOT/M/Inbox";
    WriteBytes(inbox + "/A.MAI", "12345");
    // Lower case and empty, to show that patterns ignore case and that a size of 0 is a proper
    // result.
    WriteBytes(inbox + "/b.mai", "");
    WriteBytes(inbox + "/NOTE.TXT", "abc");
    // Too long for the record's name: passed over, never cut.
    WriteBytes(inbox + "/" + std::string(130, 'L') + ".MAI", "x");
  }
  // The names found for a path, with each entry's record kept by name.
  std::vector<std::string> find(const std::string& path) {
    // Emptied first, so the map describes the latest search alone.
    found.clear();
    std::vector<std::string> names;
    // The record is both request and answer: Path goes in and stays, while the other fields are
    // filled anew for each entry.
    memset(&record, 0, sizeof record);
    snprintf(record.Path, sizeof record.Path, "%s", path.c_str());
    for (int more = MessagesFindFirst(record); more; more = MessagesFindNext(record)) {
      names.push_back(record.Name);
      found[record.Name] = record;
      // A search that never ended would hang the test; stopping past 100 names turns that into a
      // failed comparison.
      if (names.size() > 100) break;
    }
    return names;
  }
  std::string inbox;
  MessageFileRecord record;
  std::map<std::string, MessageFileRecord> found;
};

std::string backslashed(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

TEST_F(MessageFiles, PathsAndPatternsChooseTheEntries) {
  // The order ignores case: b.mai stands before NOTE.TXT, where byte order would put it last.
  const std::vector<std::string> everything = {".", "..", "A.MAI", "b.mai", "NOTE.TXT", "Sub"};
  struct Case {
    std::string path;
    std::vector<std::string> names;
  };
  // Without a pattern the whole path is taken as a directory, which is why naming A.MAI finds
  // nothing. The pattern *. takes names without an extension, the two dot entries among them.
  // Slashes and backslashes mean the same, and directories are found in any case.
  const Case cases[] = {
      {inbox, everything},
      {backslashed(inbox), everything},
      {inbox + "/", everything},
      {MailRoot() + "/p/mailroot/m/INBOX", everything},
      {inbox + "/*", everything},
      {backslashed(inbox) + "\\*.MAI", {"A.MAI", "b.mai"}},
      {inbox + "/*.", {".", "..", "Sub"}},
      {inbox + "/N*", {"NOTE.TXT"}},
      {inbox + "/*.NONE", {}},
      {inbox + "/Missing", {}},
      {inbox + "/Missing/*.*", {}},
      {inbox + "/A.MAI", {}},  // a file is no directory
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(find(c.path), c.names);
  }
}

TEST_F(MessageFiles, RecordsCarrySizeTimeAndName) {
  // 3 GiB is 3221225472 bytes, above the 2147483647 that the signed 32-bit Size can hold, so the
  // size is capped rather than wrapped to a negative number. The LL suffix keeps the shift itself
  // from overflowing an int.
  ASSERT_EQ(::truncate((inbox + "/NOTE.TXT").c_str(), 3LL << 30), 0);  // sparse, 3 GiB
  find(inbox);
  // Checked before the lookups, because indexing the map with a missing name would add an empty
  // record instead of failing.
  ASSERT_EQ(found.size(), 6u);
  EXPECT_EQ(found["A.MAI"].Size, 5);
  EXPECT_EQ(found["b.mai"].Size, 0);
  EXPECT_EQ(found["NOTE.TXT"].Size, INT32_MAX);
  EXPECT_EQ(found["Sub"].Size, 0);
  EXPECT_EQ(found["."].Size, 0);
  int32_t now = static_cast<int32_t>(time(nullptr));
  for (const auto& [name, entry] : found) {
    SCOPED_TRACE(name);
    // Where the file system keeps birth times they are of this test.
    if (entry.Created != -1 && name != "..") {
      EXPECT_LE(std::abs(entry.Created - now), 600);
    }
    EXPECT_STREQ(entry.Path, inbox.c_str());
  }

  // The end closes the search; another thread has none of its own.
  ASSERT_EQ(MessagesFindFirst(record), 1);
  std::thread([] {
    MessageFileRecord other;
    memset(&other, 0, sizeof other);
    EXPECT_EQ(MessagesFindNext(other), 0);
  }).join();
  int more = 1;
  for (int i = 0; i < 5 && more; ++i) more = MessagesFindNext(record);
  EXPECT_EQ(more, 1);
  EXPECT_EQ(MessagesFindNext(record), 0);
  EXPECT_EQ(MessagesFindNext(record), 0);
}

TEST_F(MessageFiles, PathsOutsideTheMailRootFindNothing) {
  std::string outside = storetest::FreshFolder("outside-mail-root");
  WriteBytes(outside + "/SECRET.MAI", "secret");
  // The link itself lies inside the mail root and only its target lies outside, so comparing path
  // text would not be enough to refuse it.
  ASSERT_EQ(::symlink(outside.c_str(), (inbox + "/Link").c_str()), 0);
  // Inside the root a link shows as an entry of its own, not as its target.
  EXPECT_EQ(find(inbox + "/L*"), (std::vector<std::string>{"Link"}));
  // A link's own size is the length of its target path, which shows that the link was not
  // followed.
  EXPECT_EQ(found["Link"].Size, static_cast<int32_t>(outside.size()));

  // The ways out are a direct path, the link, climbing with .. in either slash style, a folder
  // above the root and system folders. Relative paths are refused too, even where they would name
  // the inbox if taken from the root.
  const std::string refused[] = {
      outside,
      outside + "/*.MAI",
      inbox + "/Link",
      inbox + "/Link/*.*",
      MailRoot() + "/..",
      inbox + "/../../../../../config",
      backslashed(inbox) + "\\..\\..\\..\\..\\..\\*.*",
      storetest::Home(),
      "/etc",
      "/etc/*",
      "P/MAILROOT/M/Inbox",
      "*.MAI",
  };
  for (const std::string& path : refused) {
    SCOPED_TRACE(path);
    EXPECT_EQ(find(path), std::vector<std::string>{});
  }
  // A path without its terminator is refused rather than read past.
  memset(record.Path, 'a', sizeof record.Path);
  EXPECT_EQ(MessagesFindFirst(record), 0);
  // The mail root itself may be searched.
  EXPECT_EQ(find(MailRoot() + "/P*"), (std::vector<std::string>{"P"}));
}

TEST_F(MessageFiles, ExportsSearchHere) {
  // Binding at once makes a missing symbol fail here and not in a later call, and local scope
  // keeps the library's names apart from the copies linked into this test.
  void* library = dlopen(ZV_APP_DIR "/ZVAISP.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  // The lookup uses the plain name, so the exports must not be C++-mangled. They take a pointer
  // where the direct calls take a reference, which is why null is tried below.
  auto first = reinterpret_cast<int (*)(MessageFileRecord*)>(dlsym(library, "MessagesFindFirst"));
  auto next = reinterpret_cast<int (*)(MessageFileRecord*)>(dlsym(library, "MessagesFindNext"));
  ASSERT_TRUE(first && next);
  memset(&record, 0, sizeof record);
  snprintf(record.Path, sizeof record.Path, "%s", (backslashed(inbox) + "\\*.MAI").c_str());
  std::vector<std::string> names;
  for (int more = first(&record); more; more = next(&record)) names.push_back(record.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"A.MAI", "b.mai"}));
  EXPECT_EQ(first(nullptr), 0);
  dlclose(library);
}

}  // namespace
}  // namespace zv::store
