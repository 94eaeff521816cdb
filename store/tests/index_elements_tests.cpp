// Message files turned into index elements: the header parse, the element
// children in their order, the FLAGSTATUS and UID rules and the private
// X-UID and X-ZVTempFlags lines.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "store/index/folder_scan.h"
#include "store/index/index_files.h"
#include "store/index/message_element.h"
#include "store/index/message_summary.h"
#include "store/index/uid_headers.h"
#include "store/tests/message_fixtures.h"

namespace zv::store {
namespace {

using storetest::MessageName;
using storetest::MessageText;
using storetest::ReadBytes;
using storetest::WriteBytes;

// Each test gets its own fresh folder and that folder's creation key. The helpers write real files
// into the folder, so the tests check both the bytes on disk and the values in memory.
class IndexElements : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = storetest::FreshFolder("index-elements");
    key_ = FolderCreationKey(folder_);
    // WriteUidHeaders writes the X-UID line without a key when the key is 0, so a zero key would
    // blur the keyed and keyless cases. A fatal failure here keeps the test body from running.
    ASSERT_NE(key_, 0u);
  }
  // Writes the text as M.MAI and parses that file, so each call replaces the message of the call
  // before it. The summary comes back even when the parse fails, because the check is non-fatal.
  std::unique_ptr<MessageSummary> parse(const std::string& text, ParseDetails* details = nullptr) {
    WriteBytes(folder_ + "/M.MAI", text);
    auto summary = std::make_unique<MessageSummary>();
    ClearMessageSummary(summary.get());
    // Set after the clear, which could otherwise wipe the key.
    summary->FolderKey = key_;
    EXPECT_EQ(ParseMessageHeader(folder_ + "/M.MAI", summary.get(), 1, details), 1);
    return summary;
  }
  // Takes the directory entry from disk, so the file must already be written when this is called.
  zv::path::DirEntry entry(const std::string& name) {
    zv::path::DirEntry file;
    EXPECT_TRUE(zv::path::stat(folder_ + "/" + name, file));
    return file;
  }
  std::string folder_;
  uint32_t key_ = 0;
};

// Runs the whole path from message file to index text. Folded To and Subject lines are joined with
// the leading blank dropped, so "Quarterly" and " report" give "Quarterlyreport". RECEIVED comes
// from the topmost Received line, turned to UTC: 01:02:03 +0100 becomes 00:02:03.
TEST_F(IndexElements, AFixedMessageGivesTheElementChildrenInOrder) {
  std::string text = MessageText({"Received: from relay by mx; Tue, 15 Dec 2026 01:02:03 +0100",
                                  "Received: from far by relay; Mon, 14 Dec 2026 23:00:00 +0000",
                                  "From: Alice <alice@example.com>", "To: bob@example.com,", " carol@example.com",
                                  "CC: dave@example.com", "Subject: Quarterly", " report",
                                  "Date: Mon, 14 Dec 2026 10:00:00 +0000", "X-Priority: 2", "X-ZVClass: IPM.Note",
                                  "Content-Type: multipart/mixed; boundary=\"b1\""},
                                 "--b1\r\nContent-Disposition: attachment; filename=\"a.txt\"\r\n\r\nx\r\n--b1--\r\n");
  std::string name = MessageName(1);
  WriteBytes(folder_ + "/" + name, text);
  // Must follow the write, which would otherwise set the current time. MODIFIEDDATE is this time
  // packed in DOS form: (46 << 25) + (12 << 21) + (15 << 16) + (1 << 11) + (2 << 5) + 2 =
  // 1569654850, where 46 counts the years from 1980 and the seconds are halved.
  storetest::SetModified(folder_ + "/" + name, 1797296524);  // 2026-12-15 01:02:04 UTC
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  // Compared as one string, so a change in child order, escaping, attribute order or the final
  // newline fails the test. SIZE is the byte count of the whole file, headers included.
  EXPECT_EQ(ReadBytes(folder_ + "/_index.xml"),
            "<BASEELEMENT LASTUID=\"1\"><ELEMENT ID=\"" + name +
                "\" UID=\"1\">"
                "<MESSAGEDATE>2026-12-14T10:00:00</MESSAGEDATE><MODIFIEDDATE>1569654850</MODIFIEDDATE>"
                "<IMPORTANCE>2</IMPORTANCE><FLAGSTATUS>\\RECENT</FLAGSTATUS><ATTACHMENTS>1</ATTACHMENTS>"
                "<FROM>Alice &lt;alice@example.com&gt;</FROM><TO>bob@example.com,carol@example.com</TO>"
                "<CC>dave@example.com</CC><SUBJECT>Quarterlyreport</SUBJECT>"
                "<RECEIVED>2026-12-15T00:02:03</RECEIVED><READ>0</READ><STATE>0</STATE><CLASS>IPM.Note</CLASS>"
                "<SIZE>" +
                std::to_string(text.size()) + "</SIZE></ELEMENT></BASEELEMENT>\n");
}

// An inserted element differs from a scanned one in two places: MODIFIEDDATE comes before
// MESSAGEDATE, and SIZE comes before CLASS. Code that reads children by position would mix up the
// two kinds.
TEST_F(IndexElements, TheInsertedElementHasItsOwnChildOrder) {
  WriteBytes(folder_ + "/B.MAI", MessageText({"Subject: b"}));
  xml::XmlDocumentRef document(LoadEmptyIndex(nullptr));
  // An empty element that only marks the place. The new element must land directly before it.
  xml::XmlNode* reference = document->AppendChild(document->DocumentElement(), document->CreateElement("ELEMENT"));
  uint32_t lastUid = 4;
  xml::XmlNode* element = InsertMessageElement(document.get(), reference, folder_, entry("B.MAI"), key_, lastUid);
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(xml::NextSiblingElement(element), reference);
  std::vector<std::string> names;
  for (xml::XmlNode* child = xml::FirstChildElement(element); child; child = xml::NextSiblingElement(child))
    names.push_back(xml::NodeName(child));
  EXPECT_EQ(names, (std::vector<std::string>{"MODIFIEDDATE", "MESSAGEDATE", "IMPORTANCE", "FLAGSTATUS",
                                             "ATTACHMENTS", "FROM", "TO", "CC", "SUBJECT", "RECEIVED", "READ",
                                             "STATE", "SIZE", "CLASS"}));
  // The file has no X-UID line, so the counter goes from 4 to 5 and the element takes the new
  // value.
  EXPECT_EQ(lastUid, 5u);
  std::string uid;
  xml::GetAttribute(element, "UID", uid);
  EXPECT_EQ(uid, "5");
}

// The flag text combines two headers. Without flag words in X-ZVTempFlags it is \RECENT or, after
// X-Read: 1, \SEEN. With flag words, the read state is added behind them, unless they already hold
// \Seen in some letter case. An empty X-ZVTempFlags line after X-Read gives \RECENT, while Read
// stays 1.
TEST_F(IndexElements, FlagStatusFollowsXReadAndTempFlags) {
  struct Case {
    std::vector<const char*> headers;
    const char* flags;
    int read;
  } cases[] = {
      {{"Subject: s"}, "\\RECENT", 0},
      {{"X-Read: 1"}, "\\SEEN", 1},
      {{"X-ZVTempFlags: \\Flagged"}, "\\Flagged \\RECENT", 0},
      {{"X-Read: 1", "X-ZVTempFlags: \\Flagged"}, "\\Flagged \\SEEN", 1},
      {{"X-Read: 1", "X-ZVTempFlags: "}, "\\RECENT", 1},
      {{"X-ZVTempFlags: \\Seen \\Answered", "X-Read: 1"}, "\\Seen \\Answered", 1},
  };
  for (const Case& c : cases) {
    std::string text;
    for (const char* line : c.headers) text += std::string(line) + "\r\n";
    // The added line break closes the header with a blank line, since the text already ends in
    // one.
    auto summary = parse(text + "\r\nbody");
    EXPECT_EQ(FlagStatusOf(*summary), c.flags) << text;
    EXPECT_EQ(summary->Read, c.read) << text;
  }
}

TEST_F(IndexElements, HeaderFieldsFollowTheParseRules) {
  auto folded = parse(MessageText({"Subject: Hello", " World", "To: first", "To: second", "CC: one", "From: f",
                                   "CC: two"}));
  EXPECT_STREQ(folded->Subject, "HelloWorld");
  EXPECT_STREQ(folded->To, "first");  // a repeated line keeps the first value
  EXPECT_STREQ(folded->Cc, "two");    // with another header between, the later one wins

  auto received = parse(MessageText({"Received: from a by b;", " Tue, 15 Dec 2026 01:02:03 +0000",
                                     "Received: from c by a; Mon, 14 Dec 2026 01:00:00 +0000",
                                     "Date: Sun, 13 Dec 2026 01:00:00 +0000"}));
  // The first Received line has its date only on the folded line, and the value comes from the
  // second Received line instead.
  EXPECT_STREQ(received->Received, "2026-12-14T01:00:00");
  EXPECT_STREQ(received->MessageDate, "2026-12-13T01:00:00");

  std::vector<const char*> lines(300, "X-Filler: x");
  std::string text;
  // Index 249 puts the Subject on the 250th of 300 lines. It is expected to be lost, which places
  // the header cut at or before that line without fixing the exact limit.
  for (size_t i = 0; i < lines.size(); ++i) text += (i == 249 ? "Subject: late" : lines[i]) + std::string("\r\n");
  ParseDetails details;
  auto long_header = parse(text + "\r\n", &details);
  EXPECT_STREQ(long_header->Subject, "");
  EXPECT_TRUE(details.headerCut);

  // A priority of 0, one that is no number and a missing header all fall back to 3, while 1 is
  // kept as it is.
  struct Priority {
    const char* header;
    int importance;
  } priorities[] = {{"X-Priority: 0", 3}, {"X-Priority: high", 3}, {"Subject: none", 3}, {"X-Priority: 1", 1}};
  for (const Priority& p : priorities) EXPECT_EQ(parse(MessageText({p.header}))->Importance, p.importance) << p.header;
}

// Two things must hold: a multipart type in the header and an attachment disposition in a part.
// Both are matched without regard to letter case. In a text/plain message the same disposition
// line is just body text and does not count.
TEST_F(IndexElements, AttachmentsNeedAnAttachmentPart) {
  struct Case {
    const char* type;
    const char* body;
    int attachments;
  } cases[] = {
      {"Content-Type: multipart/mixed; boundary=x", "--x\r\nContent-Type: text/plain\r\n\r\nhi\r\n", 0},
      {"Content-Type: Multipart/Mixed; boundary=x", "--x\r\ncontent-disposition: ATTACHMENT; a\r\n\r\nhi\r\n", 1},
      {"Content-Type: text/plain", "Content-Disposition: attachment\r\n", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(parse(MessageText({c.type}, c.body))->HasAttachments, c.attachments) << c.type;
}

TEST_F(IndexElements, HeaderTextThatXmlCannotHoldIsCleaned) {
  // The literal is split because a hex escape takes in every hex digit that follows: without the
  // split, the b of "b caf" would become part of \x0B.
  WriteBytes(folder_ + "/" + MessageName(1), MessageText({"Subject: a\x01\x0B" "b caf\xE9"}));
  ASSERT_EQ(ScanFolders(folder_.c_str(), 0, 0), 1);
  std::string index = ReadBytes(folder_ + "/_index.xml");
  // Each control character turns into one blank, hence two blanks between a and b. The single byte
  // E9 is read as Latin-1 and written as the UTF-8 pair C3 A9.
  EXPECT_NE(index.find("<SUBJECT>a  b caf\xC3\xA9</SUBJECT>"), std::string::npos) << index;
  EXPECT_EQ(storetest::IndexedItems(folder_).size(), 1u);
}

// A UID from the file survives only when keeping is allowed and the counter covers it: 7 stays
// under 10, while 15 is replaced by 11. Any other case raises the counter by one and uses that.
// The result is true only when the file held a UID that was replaced, so a file with UID 0 asks
// for no rewrite.
TEST(UidRule, CountsAndKeeps) {
  struct Case {
    uint32_t fileUid;
    uint32_t lastUid;
    bool keep;
    uint32_t uid;
    uint32_t after;
    bool rewrite;
  } cases[] = {
      {0, 10, true, 11, 11, false}, {7, 10, true, 7, 10, false},  {15, 10, true, 11, 11, true},
      {0, 10, false, 11, 11, false}, {7, 10, false, 11, 11, true},
  };
  for (const Case& c : cases) {
    // Copies, because AssignUid changes both values through its arguments.
    uint32_t uid = c.fileUid;
    uint32_t last = c.lastUid;
    EXPECT_EQ(AssignUid(uid, last, c.keep), c.rewrite);
    EXPECT_EQ(uid, c.uid);
    EXPECT_EQ(last, c.after);
  }
}

TEST_F(IndexElements, AppendKeepsAValidUidFromTheFileAndRewritesOneAboveTheCounter) {
  xml::XmlDocumentRef document(LoadEmptyIndex(nullptr));
  xml::XmlNode* root = document->DocumentElement();
  // Writes the message first and reads its entry afterwards, so the entry describes the file with
  // its X-UID line.
  auto withUid = [&](const std::string& name, const std::string& uidLine) {
    WriteBytes(folder_ + "/" + name, MessageText({"Subject: s", uidLine.c_str()}));
    return entry(name);
  };
  std::string k = std::to_string(key_);
  uint32_t lastUid = 10;
  AddedElement added;
  ASSERT_EQ(AppendMessageElement(document.get(), root, folder_, withUid("A.MAI", "X-UID: " + k + ".7"), false, key_,
                                 lastUid, &added),
            1);
  EXPECT_EQ(lastUid, 10u);
  std::string uid;
  xml::GetAttribute(added.element, "UID", uid);
  EXPECT_EQ(uid, "7");

  AppendMessageElement(document.get(), root, folder_, withUid("B.MAI", "X-UID: " + k + ".15"), false, key_, lastUid,
                       &added);
  xml::GetAttribute(added.element, "UID", uid);
  EXPECT_EQ(uid, "11");
  EXPECT_EQ(lastUid, 11u);
  // The replaced UID must also reach the file, under the same key, so that the file and the index
  // agree.
  EXPECT_EQ(ReadBytes(folder_ + "/B.MAI"), MessageText({"Subject: s", ("X-UID: " + k + ".11").c_str()}));

  // Another folder's key, or no key at all: a new UID.
  for (const char* line : {"X-UID: 12345.3", "X-UID: 3"}) {
    // The number 3 lies below the counter and would pass on its own, so it is the key that decides
    // here. Each pass raises the counter, to 12 and then 13.
    AppendMessageElement(document.get(), root, folder_, withUid("C.MAI", line), true, key_, lastUid, &added);
    xml::GetAttribute(added.element, "UID", uid);
    EXPECT_EQ(uid, std::to_string(lastUid));
  }
  // An indexed file is left alone without the fresh switch.
  EXPECT_EQ(AppendMessageElement(document.get(), root, folder_, entry("A.MAI"), false, key_, lastUid), 1);
  // The four are A, B and C twice: the fresh switch adds an element without looking for one of the
  // same name.
  EXPECT_EQ(xml::CountChildElements(root), 4);
}

// An X-UID line in the header is replaced in place, and a missing one goes in just before the
// blank line. An X-ZVTempFlags line that is already there keeps its value, so \Deleted does not
// replace \Seen. The body line that looks like a header must survive every step.
TEST_F(IndexElements, UidHeaderRewrites) {
  std::string path = folder_ + "/M.MAI";
  WriteBytes(path, "Subject: s\r\nX-ZVTempFlags: \\Seen\r\n\r\nX-UID: body\r\n");
  WriteUidHeaders(folder_, "M.MAI", 7, 3, "\\Deleted");
  EXPECT_EQ(ReadBytes(path), "Subject: s\r\nX-ZVTempFlags: \\Seen\r\nX-UID: 7.3\r\n\r\nX-UID: body\r\n");
  // Key 0 writes the bare number without a key and dot.
  WriteUidHeaders(folder_, "M.MAI", 0, 4, nullptr);
  EXPECT_EQ(ReadBytes(path), "Subject: s\r\nX-ZVTempFlags: \\Seen\r\nX-UID: 4\r\n\r\nX-UID: body\r\n");
  EXPECT_EQ(HasTempFlagsHeader(folder_, "M.MAI"), 1);
  StripUidHeaders(folder_, "M.MAI");
  EXPECT_EQ(ReadBytes(path), "Subject: s\r\n\r\nX-UID: body\r\n");
  EXPECT_EQ(HasTempFlagsHeader(folder_, "M.MAI"), 0);
  WriteUidHeaders(folder_, "M.MAI", 7, 5, "\\Flagged");
  EXPECT_EQ(ReadBytes(path), "Subject: s\r\nX-UID: 7.5\r\nX-ZVTempFlags: \\Flagged\r\n\r\nX-UID: body\r\n");

  // Without an end of header no line is added.
  WriteBytes(path, "Subject: s\r\nX-UID: 1.1\r\n");
  WriteUidHeaders(folder_, "M.MAI", 7, 9, "\\Seen");
  EXPECT_EQ(ReadBytes(path), "Subject: s\r\nX-UID: 7.9\r\n");
}

TEST_F(IndexElements, StripLeavesAFileWithoutPrivateLinesUntouched) {
  std::string path = folder_ + "/M.MAI";
  std::string text = MessageText({"Subject: s", "X-UIDL: kept"}, "X-ZVTempFlags: body\r\n");
  WriteBytes(path, text);
  // An old, fixed time makes any rewrite visible, since writing the file would move it to the
  // present.
  storetest::SetModified(path, 1000000000);
  struct stat before {};
  ::stat(path.c_str(), &before);
  // Starts as true, so the check below passes only if the call itself sets it to false.
  bool rewritten = true;
  EXPECT_EQ(StripUidHeaders(folder_, "M.MAI", &rewritten), 1);
  EXPECT_FALSE(rewritten);
  struct stat after {};
  ::stat(path.c_str(), &after);
  EXPECT_EQ(ReadBytes(path), text);
  // The inode would change if the file were replaced by a new one, and the modification time if it
  // were written in place. X-UIDL shows that the whole header name is compared, not just its
  // start.
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(before.st_mtime, after.st_mtime);
  testing::internal::CaptureStdout();
  // A file that cannot be opened gives 0, just like one without the line. Only the message on
  // standard output tells them apart.
  EXPECT_EQ(HasTempFlagsHeader(folder_, "NONE.MAI"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Could not open message file for input\r\n");
}

// The flag is found in any letter case and cut out alone, so the blanks on both sides remain and
// leave two in a row. A second removal finds nothing and reports no change.
TEST(RecentFlag, RemovedWithTheBlanksAroundItKept) {
  xml::XmlDocumentRef document(LoadEmptyIndex(nullptr));
  xml::XmlNode* element = document->AppendChild(document->DocumentElement(), document->CreateElement("ELEMENT"));
  SetChildText(document.get(), element, "FLAGSTATUS", "\\Seen \\recent \\Flagged", true);
  EXPECT_EQ(RemoveRecentFlag(element), 1);
  EXPECT_EQ(ChildText(element, "FLAGSTATUS"), "\\Seen  \\Flagged");
  EXPECT_FALSE(RemoveRecentFlagChanged(element));
}

}  // namespace
}  // namespace zv::store
