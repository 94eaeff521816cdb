// The pieces under FETCH without a server: item lists, address lists and
// envelopes, and the MIME reader's body structures and section ranges on
// message files of awkward shapes (no Content-Type, a multipart without
// boundary, LF line ends, lines longer than the reader's pieces, a nested
// multipart of another subtype, a part that never ends).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/imap/fetch_render.h"
#include "services/imap/message_rewrites.h"
#include "services/imap/message_view.h"
#include "services/imap/mime_structure.h"
#include "services/imap/session_context.h"
#include "services/imap/tests/imap_test_support.h"
#include "testsupport/files.h"

using namespace zv::imap;

namespace {

using zv::imap::FetchItem;

// Tests the parsing and rendering under FETCH by calling it directly on texts and small message
// files. The helpers write each message to a file with a new number, parse it, and return a body
// structure or the octets of a section, which tables of cases compare with exact expected text.
// Later tests cover the view that hides flag lines from a message's header, the sizes kept for
// messages, and the header rewrites that put such lines in. The kept sizes outlive the objects
// that stored them, so the steps within those tests depend on their order.
std::string messageFile(const std::string& text) {
  static int counter = 0;
  const std::string path = imaptest::HomePath("message-" + std::to_string(++counter) + ".MAI");
  testsupport::WriteBytes(path, text);
  return path;
}

std::string structureOf(const std::string& text, bool extensible = false) {
  zv::imap::MimeMessage message;
  EXPECT_TRUE(zv::imap::ParseMimeMessage(messageFile(text), false, message));
  return zv::imap::RenderBodyStructure(message.Root, extensible);
}

// Cuts the section out of the original text by the offsets found. This holds only for messages
// without hidden flag lines, since the offsets count the octets of the view, not those of the
// file.
std::string sectionOf(const std::string& text, const std::string& section) {
  zv::imap::MimeMessage message;
  EXPECT_TRUE(zv::imap::ParseMimeMessage(messageFile(text), false, message));
  const zv::imap::SectionRange range = zv::imap::ResolveSection(message, section);
  // A marker other than "" keeps a section that is absent apart from one that exists and is empty.
  if (!range.Found) return "(none)";
  return text.substr(range.Start, range.End - range.Start);
}

// Names match without regard to case. The macros build on each other: FAST is flags, date and
// size, ALL adds the envelope, and FULL adds the body to that. BODY alone asks for the structure,
// while BODY with brackets is a section.
TEST(FetchItemList, MacrosListsAndSections) {
  const struct {
    std::string text;
    std::vector<FetchItem::Kind> kinds;
  } cases[] = {
      {"ALL", {FetchItem::Flags, FetchItem::InternalDate, FetchItem::Rfc822Size, FetchItem::Envelope}},
      {"fast", {FetchItem::Flags, FetchItem::InternalDate, FetchItem::Rfc822Size}},
      {"FULL", {FetchItem::Flags, FetchItem::InternalDate, FetchItem::Rfc822Size, FetchItem::Envelope, FetchItem::Body}},
      {"(uid  rfc822.size BODYSTRUCTURE body)", {FetchItem::Uid, FetchItem::Rfc822Size, FetchItem::BodyStructure, FetchItem::Body}},
      {"(RFC822 RFC822.HEADER RFC822.TEXT)", {FetchItem::Rfc822, FetchItem::Rfc822Header, FetchItem::Rfc822Text}},
      {"(BODY[TEXT]<0.10> FLAGS)", {FetchItem::BodySection, FetchItem::Flags}},
      {"BODY.PEEK[HEADER.FIELDS (FROM \"TO\")]", {FetchItem::BodySection}},
  };
  for (const auto& c : cases) {
    std::vector<FetchItem> items;
    ASSERT_TRUE(zv::imap::ParseFetchItems(c.text, items)) << c.text;
    std::vector<FetchItem::Kind> kinds;
    // The kinds are compared in order, so the items must come out in the order the client named
    // them.
    for (const FetchItem& item : items) kinds.push_back(item.kind);
    EXPECT_EQ(kinds, c.kinds) << c.text;
  }
  std::vector<FetchItem> items;
  ASSERT_TRUE(zv::imap::ParseFetchItems("(BODY[TEXT]<5.10> BODY.PEEK[1.MIME])", items));
  EXPECT_EQ(items[0].section, "TEXT");
  // Reading <5.10> gives start 5 and length 10. A plain BODY[...] marks the message as seen, which
  // PEEK, below, prevents.
  EXPECT_TRUE(items[0].partial && !items[0].peek && items[0].MarksSeen());
  EXPECT_EQ(items[0].partialStart, 5u);
  EXPECT_EQ(items[0].partialLength, 10u);
  EXPECT_TRUE(items[1].peek && !items[1].MarksSeen());
  // Refused are an empty list, open brackets or parentheses, several items without parentheses, a
  // partial range without a length or with length 0, an unknown name, and a section on an item
  // that takes none.
  for (const char* bad : {"", "()", "(FLAGS", "FLAGS UID", "(BODY[HEADER)", "(BODY[]<5>)", "(FLAGS BOGUS)", "UID[1]",
                          "(BODY[]<1.0>)"})
    EXPECT_FALSE(zv::imap::ParseFetchItems(bad, items)) << bad;
}

// Each address is a list of display name, route, mailbox and host, with NIL for what is missing. A
// group becomes an entry with its name and a NIL host, then its members, then an entry of four
// NILs, so "Team" with two members gives four entries. A name with an octet above 127 cannot go in
// a quoted string and is sent as a literal, {4} for the four octets of the name in the last case.
TEST(FetchEnvelope, AddressListsGroupsAndDefaults) {
  const struct {
    std::string value;
    std::string list;
  } cases[] = {
      {"", "NIL"},
      {"a@b.test", "((NIL NIL \"a\" \"b.test\"))"},
      {"\"Doe, John\" <john@x.test>, jane@y.test (Jane Y)",
       "((\"Doe, John\" NIL \"john\" \"x.test\")(\"Jane Y\" NIL \"jane\" \"y.test\"))"},
      {"one@x.test; two@x.test", "((NIL NIL \"one\" \"x.test\")(NIL NIL \"two\" \"x.test\"))"},
      {"Team: a@x.test, b@x.test;", "((NIL NIL \"Team\" NIL)(NIL NIL \"a\" \"x.test\")(NIL NIL \"b\" \"x.test\")(NIL NIL NIL NIL))"},
      {"undisclosed-recipients:;", "((NIL NIL \"undisclosed-recipients\" NIL)(NIL NIL NIL NIL))"},
      {"<@relay.test:user@host.test>", "((NIL \"@relay.test\" \"user\" \"host.test\"))"},
      {"\"Quote \\\" Mark\" <q@x.test>", "((\"Quote \\\" Mark\" NIL \"q\" \"x.test\"))"},
      {"Jos\xe9 <j@x.test>", "(({4}\r\nJos\xe9 NIL \"j\" \"x.test\"))"},
  };
  for (const auto& c : cases) EXPECT_EQ(zv::imap::RenderAddressList(c.value), c.list) << c.value;

  // Only From and Subject are set, so the rest of the envelope shows the defaults.
  zv::imap::EnvelopeFields fields;
  fields.From = "f@x.test";
  fields.Subject = "  two\r\n lines  ";
  // Sender and Reply-To repeat From when they are empty, which gives three equal lists. The
  // subject loses its outer spaces but keeps the fold, and a CR LF forces a literal: 3 + 2 + 6 =
  // 11 octets. The NIL in front is the date; the five at the end are To, Cc, Bcc, In-Reply-To and
  // Message-ID.
  EXPECT_EQ(zv::imap::RenderEnvelope(fields),
            "(NIL {11}\r\ntwo\r\n lines ((NIL NIL \"f\" \"x.test\")) ((NIL NIL \"f\" \"x.test\")) "
            "((NIL NIL \"f\" \"x.test\")) NIL NIL NIL NIL NIL)");
  // A time without a zone is written as +0000; text that is no date gives an empty string.
  EXPECT_EQ(zv::imap::FormatInternalDate("2024-03-09T07:08:09"), "09-Mar-2024 07:08:09 +0000");
  EXPECT_EQ(zv::imap::FormatInternalDate("yesterday"), "");
}

// The two numbers that end a text part are its octets and its lines; parts of other types have
// octets only. The CHARSET default appears only where the part has no Content-Type. A multipart
// without a boundary cannot be split and is shown as a single part.
TEST(MimeStructure, AwkwardShapes) {
  // With its CR LF and the line "end" this makes 20002 + 5 = 20007 octets in 2 lines, so a line
  // that spans several pieces must still count once.
  const std::string longLine(20000, 'x');
  const struct {
    std::string name;
    std::string text;
    std::string structure;
  } cases[] = {
      {"no content type", "Subject: s\r\n\r\nbody\r\n",
       "(\"TEXT\" \"PLAIN\" (\"CHARSET\" \"US-ASCII\") NIL NIL \"7BIT\" 6 1)"},
      {"no body", "Subject: s\r\n", "(\"TEXT\" \"PLAIN\" (\"CHARSET\" \"US-ASCII\") NIL NIL \"7BIT\" 0 0)"},
      {"multipart without boundary", "Content-Type: multipart/mixed\r\n\r\nx\r\n",
       "(\"multipart\" \"mixed\" NIL NIL NIL \"7BIT\" 3)"},
      {"line ends of LF alone",
       "Content-Type: multipart/alternative; boundary=b\n\n--b\nContent-Type: text/plain\n\none\ntwo\n--b--\n",
       "((\"text\" \"plain\" NIL NIL NIL \"7BIT\" 7 2) \"alternative\")"},
      {"a line longer than a piece", "Content-Type: text/plain\r\n\r\n" + longLine + "\r\nend\r\n",
       "(\"text\" \"plain\" NIL NIL NIL \"7BIT\" 20007 2)"},
      {"a nested multipart of another subtype",
       "Content-Type: multipart/mixed; boundary=o\r\n\r\n--o\r\nContent-Type: multipart/related; boundary=r\r\n\r\n"
       "--r\r\nContent-Type: text/html\r\n\r\n<p>\r\n--r\r\nContent-Type: image/gif\r\n\r\nGIF\r\n--r--\r\n--o--\r\n",
       "(((\"text\" \"html\" NIL NIL NIL \"7BIT\" 3 1)(\"image\" \"gif\" NIL NIL NIL \"7BIT\" 3) \"related\") \"mixed\")"},
      {"a part that never ends",
       "Content-Type: multipart/mixed; boundary=\"x y\"\r\n\r\n--x y\r\nContent-Type: text/plain\r\n\r\nabc\r\n",
       "((\"text\" \"plain\" NIL NIL NIL \"7BIT\" 5 1) \"mixed\")"},
      {"a boundary that only starts a line",
       "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\n--bb is text\r\n--b--\r\n",
       "((\"TEXT\" \"PLAIN\" (\"CHARSET\" \"US-ASCII\") NIL NIL \"7BIT\" 12 1) \"mixed\")"},
  };
  // The line end before a delimiter belongs to the delimiter: "one", LF, "two" is 7 octets, and
  // its unfinished last line still counts, making 2. A part that is never closed keeps its last
  // line end, so "abc" has 5. The line "--bb is text" is 12 octets of body, because a delimiter
  // must match the whole boundary and not just begin with it.
  for (const auto& c : cases) EXPECT_EQ(structureOf(c.text), c.structure) << c.name;
  // The extensible form adds, after the line count, NIL for the checksum, then the disposition
  // with its parameters, then the language.
  EXPECT_EQ(structureOf("Content-Type: text/plain; format=flowed\r\nContent-Language: en\r\n"
                        "Content-Disposition: inline\r\nContent-ID: <id1>\r\n\r\nx\r\n",
                        true),
            "(\"text\" \"plain\" (\"format\" \"flowed\") \"<id1>\" NIL \"7BIT\" 3 1 NIL (\"inline\" NIL) \"en\")");
}

TEST(MimeStructure, SectionRanges) {
  // Part 1 ends in two line ends and part 2 in one. The last one before each delimiter is dropped,
  // so the parts read as "one" with a line end and "two" without.
  const std::string message =
      "Subject: s\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\npre\r\n--b\r\nContent-Type: text/plain\r\n\r\n"
      "one\r\n\r\n--b\r\n\r\ntwo\r\n--b--\r\nepilogue\r\n";
  const struct {
    std::string section;
    std::string text;
  } cases[] = {
      {"", message},
      {"header", "Subject: s\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"},
      {"text", message.substr(message.find("\r\n\r\n") + 4)},
      {"1", "one\r\n"},
      {"1.MIME", "Content-Type: text/plain\r\n\r\n"},
      {"2", "two"},
      {"2.mime", "\r\n"},
      {"3", "(none)"},
      {"0", "(none)"},
      {"1.TEXT", "(none)"},
      {"2.1", "(none)"},
      {"1x", "(none)"},
      {"MIME", "(none)"},
  };
  // TEXT of the whole message runs from the first empty line to the end, preamble and epilogue
  // included. A part's MIME section is its own header with the empty line, so for part 2, which
  // has no fields, it is that empty line alone. 1.TEXT is not found because part 1 is plain text
  // and holds no message.
  for (const auto& c : cases) EXPECT_EQ(sectionOf(message, c.section), c.text) << c.section;
  // A single part is part 1 of its message.
  EXPECT_EQ(sectionOf("Subject: s\r\n\r\nonly\r\n", "1"), "only\r\n");
  EXPECT_EQ(sectionOf("Subject: s\r\n\r\nonly\r\n", "2"), "(none)");
  // A message/rfc822 body: its message's parts, header and text below 1.
  const std::string wrapped =
      "Subject: outer\r\nContent-Type: message/rfc822\r\n\r\nSubject: inner\r\n\r\ninner body\r\n";
  // Part 1 is the enclosed message whole, header included, while 1.1 is the single part inside it
  // and so the same octets as 1.TEXT.
  EXPECT_EQ(sectionOf(wrapped, "1"), "Subject: inner\r\n\r\ninner body\r\n");
  EXPECT_EQ(sectionOf(wrapped, "1.1"), "inner body\r\n");
  EXPECT_EQ(sectionOf(wrapped, "1.HEADER"), "Subject: inner\r\n\r\n");
  EXPECT_EQ(sectionOf(wrapped, "1.TEXT"), "inner body\r\n");
  // The parts of a digest are messages unless they say otherwise.
  const std::string digest =
      "Subject: d\r\nContent-Type: multipart/mixed; boundary=o\r\n\r\n--o\r\n"
      "Content-Type: multipart/digest; boundary=d\r\n\r\n--d\r\n\r\nSubject: m1\r\n\r\nm1 body\r\n"
      "--d\r\nX-Part: 2\r\n\r\nSubject: m2\r\n\r\nm2 body\r\n--d--\r\n--o--\r\n";
  // Part 1 is the digest and 1.1 its first entry, which has no Content-Type and yet has a HEADER,
  // as it is taken for a message.
  EXPECT_EQ(sectionOf(digest, "1.1.HEADER"), "Subject: m1\r\n\r\n");
  EXPECT_EQ(sectionOf(digest, "1.2.TEXT"), "m2 body");  // the line end before a delimiter is the delimiter's
  // MIME gives the header around the entry, not the header of the message inside it, which begins
  // with Subject: m2.
  EXPECT_EQ(sectionOf(digest, "1.2.MIME"), "X-Part: 2\r\n\r\n");
  const std::string path = messageFile("From: a\r\nSubject: one\r\n two\r\nTo: b\r\nsubject: again\r\n\r\nFrom: body\r\n");
  // Fields match by name without regard to case, repeated fields all come back, and a folded field
  // keeps its second line. The result ends with the empty line.
  EXPECT_EQ(zv::imap::FilterHeaderFields(path, 0, 1000, {"SUBJECT"}, false, 1000),
            "Subject: one\r\n two\r\nsubject: again\r\n\r\n");
  // With the flag true the named fields are left out instead. The "From: body" line stays out as
  // well, since the header ends at the empty line although the range given reaches into the body.
  EXPECT_EQ(zv::imap::FilterHeaderFields(path, 0, 1000, {"subject", "to"}, true, 1000), "From: a\r\n\r\n");
  // A name must match in full: "Subj" finds nothing, and the empty line is still returned.
  EXPECT_EQ(zv::imap::FilterHeaderFields(path, 0, 1000, {"Subj"}, false, 1000), "\r\n");
}

// The whole view, read in pieces of every length from every offset.
std::string viewText(const zv::imap::MessageView& view, size_t piece) {
  std::string text;
  std::vector<char> buffer(piece);
  for (;;) {
    // The text gathered so far gives the next offset, so a read that returns fewer octets than
    // asked for leaves no gap.
    const ssize_t got = view.read(text.size(), buffer.data(), piece);
    // A failed read ends the loop just like the end of the view; the caller then sees it as text
    // that is too short.
    if (got <= 0) break;
    text.append(buffer.data(), static_cast<size_t>(got));
  }
  return text;
}

TEST(MessageView, TheFlagLinesOfTheMessageHeaderAreLeftOut) {
  const struct {
    std::string file;
    std::string seen;
  } cases[] = {
      {"From: a\r\nX-Read: 1\r\nX-ZV-Flagged: 0\r\n\r\nbody\r\n", "From: a\r\n\r\nbody\r\n"},
      {"X-READ: 0\r\nx-zvtempflags: \\SEEN\r\nSubject: s\r\n\r\nb", "Subject: s\r\n\r\nb"},
      // Continuation lines go with their field; bare LF line ends.
      {"X-ZV-Note: a\n b\n\tc\nTo: t\n x\n\nX-Read: 1\n", "To: t\n x\n\nX-Read: 1\n"},
      // Names that only begin like the hidden ones, and a body part's header.
      {"X-Reader: 1\r\nX-ZVClass: c\r\nX-ZV: 1\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
       "--b\r\nX-Read: 1\r\n\r\npart\r\n--b--\r\n",
       "X-Reader: 1\r\nX-ZVClass: c\r\nX-ZV: 1\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
       "--b\r\nX-Read: 1\r\n\r\npart\r\n--b--\r\n"},
      // A header without its empty line, and one that is nothing but hidden lines.
      {"Subject: s\r\nX-Read: 1", "Subject: s\r\n"},
      {"X-Read: 1\r\nX-ZV-Flagged: 1\r\n", ""},
      {"", ""},
      // Hidden lines across the ends of the file's first and second reads.
      {"Subject: " + std::string(4080, 's') + "\r\nX-Read: 1\r\nTo: t\r\n\r\nb",
       "Subject: " + std::string(4080, 's') + "\r\nTo: t\r\n\r\nb"},
      {"Subject: " + std::string(20470, 's') + "\r\nX-ZV-Flagged: 1\r\n \r\n\r\nb",
       "Subject: " + std::string(20470, 's') + "\r\n\r\nb"},
  };
  // With 4080 letters the hidden line starts at offset 9 + 4080 + 2 = 4091 and ends before 4102,
  // so it lies across offset 4096. In the 20470 case the line holding a single space continues the
  // hidden field and goes with it; the header ends only at the empty line after it.
  for (const auto& c : cases) {
    zv::imap::MessageView view;
    ASSERT_TRUE(view.open(messageFile(c.file)));
    EXPECT_EQ(view.size(), c.seen.size()) << c.file;
    // Pieces of a few octets start and stop at every kind of place, including right beside a
    // hidden line, and must join up to the same text as large ones.
    for (size_t piece : {1, 2, 3, 7, 4096}) EXPECT_EQ(viewText(view, piece), c.seen) << c.file << piece;
    // Any range of the view maps onto the file's bytes that show it.
    for (size_t from = 0; from <= c.seen.size(); ++from) {
      // In the first case the view's offset 9, just after "From: a", stands for offset 9 + 11 + 17
      // = 37 of the file, past both hidden lines. A range that begins before them therefore maps
      // to more than one piece. The last round starts at the end of the view and must give
      // nothing.
      std::string mapped;
      for (const auto& range : view.fileRanges(from, c.seen.size() - from))
        mapped += c.file.substr(range.file, range.length);
      EXPECT_EQ(mapped, c.seen.substr(from)) << c.file << from;
    }
  }
  // A view keeps the file it opened when a rewrite replaces the file.
  const std::string path = messageFile("Subject: old\r\nX-Read: 0\r\n\r\nold body\r\n");
  zv::imap::MessageView kept;
  ASSERT_TRUE(kept.open(path));
  testsupport::WriteBytes(path + ".new", "Subject: new and longer\r\nX-Read: 1\r\n\r\nnew body\r\n");
  // The rename puts a different file under the same path after the view was opened, and all reads
  // of the view come after it. Size and text must both stay those of the old message, or a client
  // would get the length of one and the octets of the other.
  ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
  EXPECT_EQ(kept.size(), std::string("Subject: old\r\n\r\nold body\r\n").size());
  EXPECT_EQ(viewText(kept, 5), "Subject: old\r\n\r\nold body\r\n");
  zv::imap::MessageView missing;
  EXPECT_FALSE(missing.open(imaptest::HomePath("no-such-message.MAI")));
  // Sections and header fields are those of the view.
  const std::string file = "From: a\r\nX-Read: 1\r\nSubject: s\r\nX-ZV-Flagged: 1\r\n\r\nbody\r\n";
  const std::string seen = "From: a\r\nSubject: s\r\n\r\nbody\r\n";
  zv::imap::MimeMessage message;
  ASSERT_TRUE(zv::imap::ParseMimeMessage(messageFile(file), false, message));
  // The file has 57 octets; without the hidden lines of 11 and 17 the message has 29, and that is
  // the size the parser must report.
  EXPECT_EQ(message.FileSize, seen.size());
  const zv::imap::SectionRange text = zv::imap::ResolveSection(message, "TEXT");
  // The body starts at 23 in the view though at 51 in the file, so offsets from the parser must
  // not be used on the raw file.
  EXPECT_EQ(text.Start, seen.find("body"));
  // A hidden field is not returned even when it is asked for by name.
  EXPECT_EQ(zv::imap::FilterHeaderFields(messageFile(file), 0, text.Start, {"X-Read", "Subject"}, false, 1000),
            "Subject: s\r\n\r\n");
  // Nor does it show up among the rest when other fields are left out.
  EXPECT_EQ(zv::imap::FilterHeaderFields(messageFile(file), 0, text.Start, {"From"}, true, 1000),
            "Subject: s\r\n\r\n");
}

// A size kept for a message is found again only under the same path,
// UIDVALIDITY and UID.
TEST(MessageView, KeptSizesNameOneMessage) {
  // No file exists under this path; sizes are kept by the key given, whether or not there is a
  // message to read.
  zv::imap::MessageView::KeepMessageSize("/mail/a/1.MAI", 7, 1, 100);
  const struct {
    const char* path;
    uint32_t uidValidity;
    uint32_t uid;
    bool known;
  } cases[] = {
      {"/mail/a/1.MAI", 7, 1, true},  {"/mail/a/1.MAI", 8, 1, false}, {"/mail/a/1.MAI", 7, 2, false},
      {"/mail/b/1.MAI", 7, 1, false}, {"/mail/a/1.MAI", 7, 0, false},
  };
  for (const auto& c : cases) {
    uint64_t size = 0;
    EXPECT_EQ(zv::imap::MessageView::KnownMessageSize(c.path, c.uidValidity, c.uid, size), c.known) << c.path;
    if (c.known) {
      EXPECT_EQ(size, 100u);
    }
  }
  // The same file under a new UID (a rebuilt index) replaces the old one.
  zv::imap::MessageView::KeepMessageSize("/mail/a/1.MAI", 7, 3, 90);
  uint64_t size = 0;
  // A path holds one entry, so keeping a size under UID 3 drops the one under UID 1.
  EXPECT_FALSE(zv::imap::MessageView::KnownMessageSize("/mail/a/1.MAI", 7, 1, size));
  ASSERT_TRUE(zv::imap::MessageView::KnownMessageSize("/mail/a/1.MAI", 7, 3, size));
  EXPECT_EQ(size, 90u);
}

// A folder's table of sizes: a UID answers only for the file it was kept
// for, and a new UIDVALIDITY of the folder drops what was kept.
TEST(MessageView, FolderSizesNameOneFilePerUid) {
  const zv::imap::MessageView::FolderSizes sizes("/mail/sizes", 5);
  sizes.keep("1.MAI", 1, 10);
  sizes.keep("2.MAI", 2, 20);
  const struct {
    const char* name;
    uint32_t uid;
    bool known;
    uint64_t size;
  } cases[] = {{"1.MAI", 1, true, 10}, {"2.MAI", 2, true, 20}, {"2.MAI", 1, false, 0}, {"1.MAI", 3, false, 0}};
  // File and UID must belong together: 2.MAI under UID 1 is unknown although both are in the
  // table, just not as a pair.
  for (const auto& c : cases) {
    uint64_t size = 0;
    EXPECT_EQ(sizes.find(c.name, c.uid, size), c.known) << c.name << " " << c.uid;
    if (c.known) {
      EXPECT_EQ(size, c.size);
    }
  }
  // The same folder seen through another handle shares them.
  uint64_t size = 0;
  // The lookup by full path reaches what was kept through the folder's object, under the folder's
  // path joined with the file name.
  EXPECT_TRUE(zv::imap::MessageView::KnownMessageSize("/mail/sizes/2.MAI", 5, 2, size));
  // A UID given to another file answers for that file only.
  sizes.keep("3.MAI", 2, 30);
  // UID 2 now stands for 3.MAI, and the former pair is gone instead of giving a size that belongs
  // to another message.
  EXPECT_FALSE(sizes.find("2.MAI", 2, size));
  ASSERT_TRUE(sizes.find("3.MAI", 2, size));
  EXPECT_EQ(size, 30u);
  // The folder under a new UIDVALIDITY starts with nothing kept.
  const zv::imap::MessageView::FolderSizes renewed("/mail/sizes", 6);
  renewed.keep("9.MAI", 9, 90);
  EXPECT_FALSE(renewed.find("1.MAI", 1, size));
  // The older object loses its sizes as well, because both work on the same folder's table and not
  // on copies.
  EXPECT_FALSE(sizes.find("1.MAI", 1, size));
}

TEST(MessageRewrites, ReadLineAndPrivateHeaders) {
  Session* session = SessionContext_Allocate();
  ASSERT_NE(session, nullptr);
  const std::string folder = imaptest::HomePath("rewrites");
  testsupport::WriteBytes(folder + "/1.MAI", "From: a\r\nx-read: 0\r\n\r\nX-Read: body line\r\n");
  testsupport::WriteBytes(folder + "/2.MAI", "From: a\r\nSubject: s\r\n\r\nbody\r\n");
  session->selection.FolderIndex.FolderPath = folder;
  // The rewrite takes its input from the session: the folder, the current file's name and this
  // flag, which becomes the 1 in X-Read.
  session->command.CurrentMessage.SeenFlag = 1;
  const struct {
    const char* file;
    std::string after;
  } cases[] = {
      {"1.MAI", "From: a\r\nX-Read: 1\r\n\r\nX-Read: body line\r\n"},
      {"2.MAI", "From: a\r\nSubject: s\r\nX-Read: 1\r\n\r\nbody\r\n"},
  };
  // An existing line is replaced where it stands, whatever its case, and a missing one is added at
  // the end of the header, before the empty line. The X-Read line in the body of 1.MAI must stay
  // as it is.
  for (const auto& c : cases) {
    std::strcpy(session->command.CurrentMessageFile, c.file);
    EXPECT_EQ(UpdateReadHeader(*session), 1);
    EXPECT_EQ(testsupport::ReadBytes(folder + "/" + c.file), c.after) << c.file;
  }
  // Works on 2.MAI, the file the loop set last, so X-Read is already there and the new line
  // follows it. "Flagged" is given without the X-ZV- prefix, which the call adds.
  EXPECT_EQ(SetPrivateHeader(*session, "Flagged", "1"), 1);
  EXPECT_EQ(testsupport::ReadBytes(folder + "/2.MAI"), "From: a\r\nSubject: s\r\nX-Read: 1\r\nX-ZV-Flagged: 1\r\n\r\nbody\r\n");
  // A name that leaves the folder touches nothing.
  std::strcpy(session->command.CurrentMessageFile, "../2.MAI");
  // The result is 1 here too, so a caller cannot tell from it that a file was written.
  EXPECT_EQ(UpdateReadHeader(*session), 1);
  SessionContext_Free(session);
}

}  // namespace
