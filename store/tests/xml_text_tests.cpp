// GetXMLData, control characters, TextBuffer and node texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/tests/store_test_home.h"
#include "store/xml/node_text.h"
#include "store/xml/windows1252.h"
#include "store/xml/xml_document.h"
#include "store/xml/xml_text.h"

namespace zv::store {
namespace {

// Checks the text helpers on raw 8-bit strings, then node texts through a saved file, then the
// lookups, attributes and texts of documents while they change. The lookup tests run a list of
// LookupStep changes in order on one document, so a step starts from the tree the one before left.
// After a step, ExpectLookupsAsAWalkFinds compares the document's own answers with a plain walk
// over the children. Strings in memory hold Windows-1252 bytes, while saved files hold UTF-8, so
// the expected bytes differ between the two.
TEST(GetXMLData, SplitsBetweenMarkers) {
  struct Case {
    const char* text;
    const char* start;
    const char* end;
    const char* output;  // null: output untouched
    const char* rest;    // null: null result
  };
  const Case cases[] = {
      {"<A>x</A>", "<A>", "</A>", "x", ""},
      {"12:30", "", ":", "12", "30"},
      {":30", "", ":", nullptr, nullptr},
      {"a<A>x</A>b", "<A>", "</A>", "x", "b"},
      {"<A>x", "<A>", "</A>", nullptr, nullptr},
      {"x</A><A>", "<A>", "</A>", nullptr, nullptr},  // end marker only before the start marker
      {"<B>x</B>", "<A>", "</A>", nullptr, nullptr},
      {"05 Jan, 2027", "", ", ", "05 Jan", "2027"},
      {"", "", ":", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // Filled afresh for each case, so a call that reports nothing found but still writes to the
    // output is caught below.
    char output[64] = "untouched";
    // With an empty start marker the piece begins at the first character: "12:30" gives "12" and a
    // result pointing behind the colon, at "30". An empty piece, as in ":30", gives null just as a
    // missing marker does.
    const char* result = GetXMLData(c.text, c.start, c.end, output);
    if (c.rest)
      EXPECT_STREQ(result, c.rest) << c.text;
    else
      EXPECT_EQ(result, nullptr) << c.text;
    EXPECT_STREQ(output, c.output ? c.output : "untouched") << c.text;
  }
}

// A null result does not mean that nothing was copied here: without an end marker there is no rest
// to point to, so the output alone tells what was found. The copy starts at the start marker
// itself, not behind it.
TEST(GetXMLData, WithoutAnEndMarkerCopiesTheRestWithTheStartMarker) {
  char output[64] = "";
  EXPECT_EQ(GetXMLData("ab<A>cd", "<A>", nullptr, output), nullptr);
  EXPECT_STREQ(output, "<A>cd");
  EXPECT_EQ(GetXMLData("abc", "", nullptr, output), nullptr);
  EXPECT_STREQ(output, "abc");
}

TEST(GetXMLData, APieceThatDoesNotFitTheOutputIsNotCopied) {
  char output[8] = "kept";
  // Seven characters and their terminator need 8 bytes, one more than this span offers.
  EXPECT_EQ(GetXMLData("<A>1234567</A>", "<A>", "</A>", std::span<char>(output, 7)), nullptr);
  EXPECT_STREQ(output, "kept");
  // From the marker on the text is "<A>cdefgh", 9 characters, so even all 8 bytes are too few.
  EXPECT_EQ(GetXMLData("ab<A>cdefgh", "<A>", nullptr, std::span<char>(output, 8)), nullptr);
  EXPECT_STREQ(output, "kept");
  // The same seven characters fit exactly once the whole array is passed, and the result points at
  // what follows the end marker.
  EXPECT_STREQ(GetXMLData("<A>1234567</A>!", "<A>", "</A>", output), "!");
  EXPECT_STREQ(output, "1234567");
}

TEST(ReplaceControlCharacters, BlanksControlsButKeepsLineBreaksTabsAndAccents) {
  char text[] = "a\vb\fc\td\re\nf\x01g\xe9";
  // The text is changed in place and the same pointer comes back, so the argument has to be a
  // writable array and not a literal.
  EXPECT_EQ(ReplaceControlCharacters(text), text);
  EXPECT_STREQ(text, "a b c\td\re\nf g\xe9");
}

TEST(TextBuffer, CutsAtItsCapacity) {
  auto buffer = std::make_unique<TextBuffer>();
  TextBuffer_Init(buffer.get());
  EXPECT_EQ(buffer->Capacity, 32768);
  std::string big(40000, 'x');
  // The append keeps what fits and returns null to say that the text was cut. 32767 characters
  // remain of the 40000, as the last of the 32768 bytes is for the terminator.
  EXPECT_EQ(TextBuffer_Append(buffer.get(), big.c_str(), -1), nullptr);
  EXPECT_EQ(buffer->Length, 32767);
  EXPECT_EQ(strlen(buffer->Text), 32767u);
  // A full buffer takes nothing more: length and last character stay as they were.
  EXPECT_EQ(TextBuffer_Append(buffer.get(), "y", 1), nullptr);
  EXPECT_EQ(buffer->Length, 32767);
  EXPECT_EQ(buffer->Text[32766], 'x');

  // Init also empties a buffer that has been used.
  TextBuffer_Init(buffer.get());
  // A length of 3 takes "abc" from "abcdef", and -1 takes a string up to its terminator, so the
  // two appends give 3 + 2 = 5 characters.
  EXPECT_EQ(TextBuffer_Append(buffer.get(), "abcdef", 3), buffer->Text);
  EXPECT_EQ(TextBuffer_Append(buffer.get(), "de", -1), buffer->Text);
  EXPECT_STREQ(buffer->Text, "abcde");
  EXPECT_EQ(buffer->Length, 5);
}

// A document with one element holding text, saved and loaded again.
std::string roundTrip(const char* eightBit, std::string* fileBytes) {
  xml::XmlDocumentRef doc(xml::XmlDocument::Create());
  xml::XmlNode* root = doc->AppendChild(nullptr, doc->CreateElement("BASEELEMENT"));
  xml::XmlNode* subject = doc->AppendChild(root, doc->CreateElement("SUBJECT"));
  // SetNodeText writes into the text it is given, so it gets a copy and the caller's literal stays
  // untouched.
  std::string text = eightBit;
  EXPECT_EQ(SetNodeText(subject, text.data()), 1);
  std::string path = storetest::FreshFolder("node-text") + "/_index.xml";
  EXPECT_TRUE(doc->SaveFile(path));
  if (fileBytes) *fileBytes = storetest::ReadBytes(path);
  // Loading into a second document makes the text read below come from what was saved, not from
  // the tree it was set in.
  xml::XmlDocumentRef loaded(xml::XmlDocument::Create());
  EXPECT_EQ(loaded->LoadFile(path), xml::LoadStatus::Loaded);
  std::string read;
  EXPECT_EQ(GetNodeText(loaded->DocumentElement(), "SUBJECT", read), 1);
  return read;
}

TEST(NodeText, KeepsWindows1252TextAsUtf8InTheFile) {
  std::string bytes;
  EXPECT_EQ(roundTrip("Caf\xe9 \x80 5 < 6 & \"q\"", &bytes), "Caf\xe9 \x80 5 < 6 & \"q\"");
  // E9 becomes the two bytes C3 A9, and 80, the euro sign in Windows-1252, becomes the three bytes
  // E2 82 AC. The less-than sign and the ampersand are escaped, as XML requires in text.
  EXPECT_NE(bytes.find("Caf\xc3\xa9 \xe2\x82\xac 5 &lt; 6 &amp;"), std::string::npos) << bytes;
  // The file carries no XML declaration; a parser then takes the bytes as UTF-8, so the conversion
  // on saving must not be dropped.
  EXPECT_EQ(bytes.find("<?xml"), std::string::npos);
}

TEST(NodeText, SetterCleansTheCallersTextAndRefusesNoNode) {
  // The literal is split because b is a hex digit: written in one piece, the escape would run on
  // and take it in.
  char text[] = "a\x0b" "b";
  EXPECT_EQ(SetNodeText(nullptr, text), 0);
  EXPECT_EQ(roundTrip("x\x01y", nullptr), "x y");
}

TEST(NodeText, ReadersGiveEmptyAndZeroForWhatIsMissing) {
  xml::XmlDocumentRef doc(xml::XmlDocument::Create());
  ASSERT_TRUE(doc->LoadText("<BASEELEMENT><SIZE>-42kb</SIZE><X>abc</X></BASEELEMENT>"));
  xml::XmlNode* root = doc->DocumentElement();
  // Reading stops at the first character that is no digit, so "-42kb" counts as -42, and "abc"
  // below gives 0, the same answer as a null node.
  EXPECT_EQ(GetNodeInteger(xml::FirstChildElement(root, "SIZE")), -42);
  EXPECT_EQ(GetNodeInteger(xml::FirstChildElement(root, "X")), 0);
  EXPECT_EQ(GetNodeInteger(nullptr), 0);
  // Starts with other content so that the check for an empty string shows that a miss clears the
  // output.
  char out[8] = "junk";
  EXPECT_EQ(GetNodeText(root, "MISSING", out, sizeof out), 0);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(GetNodeText(nullptr, "SIZE", out, sizeof out), 0);
  // A size of 3 leaves room for two characters and the terminator. The result is still 1, so a
  // caller cannot tell a cut text from a whole one.
  EXPECT_EQ(GetNodeText(root, "X", out, 3), 1);
  EXPECT_STREQ(out, "ab");
}

// An element not linked yet, with an ID unless id is null.
xml::XmlNode* NewElement(xml::XmlDocument& doc, const char* id, const char* name) {
  xml::XmlNode* made = doc.CreateElement(name);
  if (id) xml::SetAttribute(made, "ID", id);
  return made;
}

// One change to a document, named for the trace.
struct LookupStep {
  const char* what;
  std::function<void()> run;
};

// What a walk of the root's children finds, and what the lookups say.
void ExpectLookupsAsAWalkFinds(xml::XmlDocument& doc) {
  std::vector<xml::XmlNode*> walked;
  // Keeps the first node for each ID, in document order, which is the one ElementById has to
  // return when an ID occurs twice.
  std::map<std::string, xml::XmlNode*> first;
  bool ascending = true;
  std::string last;
  for (xml::XmlNode* child = xml::FirstChildElement(doc.DocumentElement()); child;
       child = xml::NextSiblingElement(child)) {
    // A child of another name has no place in the positions, yet its presence alone is enough for
    // the IDs not to count as ascending.
    if (xml::NodeName(child) != "ELEMENT") {
      ascending = false;
      continue;
    }
    walked.push_back(child);
    std::string_view id;
    const bool hasId = xml::HasAttribute(child, "ID") && xml::AttributeUtf8(child, "ID", id);
    // try_emplace leaves an entry that is there already, so with two elements "D" the earlier one
    // stays the expected answer.
    if (hasId) first.try_emplace(std::string(id), child);
    // True for an empty ID as well, so a missing attribute is caught by hasId and not here. The
    // cast is needed because char may be signed, and bytes from 0x80 up would then compare as
    // negative.
    const bool ascii = std::all_of(id.begin(), id.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // The order is strict: "E" after "E" ends it. The first element has nothing before it to be
    // compared with, and once false the flag stays false for the rest of the walk.
    ascending = ascending && hasId && ascii && (walked.size() == 1 || std::string(id) > last);
    last = std::string(id);
  }
  // ASSERT leaves only this function, not the test that called it. It stops here on a wrong count
  // because the comparison by position would then mean nothing.
  ASSERT_EQ(doc.ElementCount(), static_cast<int>(walked.size()));
  for (size_t i = 0; i < walked.size(); ++i) EXPECT_EQ(doc.ElementAt(static_cast<int>(i)), walked[i]) << i;
  // Asked for in 8-bit text, as the callers hold IDs.
  for (const auto& [id, node] : first) EXPECT_EQ(doc.ElementById(xml::Utf8ToWindows1252(id)), node) << id;
  EXPECT_EQ(doc.ElementsAscendById(), ascending);
}

// The lookups by ID and by position, kept up across links while they are
// read between them, always answer as ones built afresh would.
TEST(ElementLookups, FollowEveryLinkAsARebuildWould) {
  xml::XmlDocumentRef doc(xml::XmlDocument::Create());
  // OTHER stands between the elements, so a position among the ELEMENT children differs from one
  // among all children: F is at 2, though it is the fourth child.
  ASSERT_TRUE(doc->LoadText("<BASEELEMENT><ELEMENT ID=\"B\"/><ELEMENT ID=\"D\"/><OTHER ID=\"X\"/>"
                            "<ELEMENT ID=\"F\"/></BASEELEMENT>"));
  xml::XmlNode* root = doc->DocumentElement();
  auto element = [&](const char* id, const char* name = "ELEMENT") { return NewElement(*doc.get(), id, name); };
  auto byId = [&](const char* id) { return doc->ElementById(id); };
  // The lambdas look up their nodes when they run, so the order of the steps matters. After the
  // sixth, the children are D A B, one without an ID, C D E OTHER F G: byId("D") must now give the
  // new one in front, which becomes the anchor when G is moved to the front.
  const LookupStep steps[] = {
      {"before the first", [&] { xml::InsertBefore(byId("B"), element("A")); }},
      {"in the middle", [&] { xml::InsertBefore(byId("D"), element("C")); }},
      {"before an element of another name", [&] { xml::InsertBefore(xml::FirstChildElement(root, "OTHER"), element("E")); }},
      {"appended", [&] { doc->AppendChild(root, element("G")); }},
      {"without an ID", [&] { xml::InsertBefore(byId("C"), element(nullptr)); }},
      {"an ID that is there already, before it", [&] { xml::InsertBefore(byId("A"), element("D")); }},
      {"moved to the end", [&] { doc->AppendChild(root, byId("A")); }},
      {"moved to the front", [&] { xml::InsertBefore(doc->ElementAt(0), byId("G")); }},
      {"an element of another name", [&] { doc->AppendChild(root, doc->CreateElement("OTHER")); }},
      {"deeper down", [&] { doc->AppendChild(byId("B"), element("H")); }},
      {"the ID of a linked one changed", [&] { xml::SetAttribute(byId("F"), "ID", "Z"); }},
      {"removed", [&] { xml::RemoveNode(byId("C")); }},
      {"after a removal", [&] { xml::InsertBefore(byId("E"), element("C2")); }},
  };
  for (const LookupStep& step : steps) {
    SCOPED_TRACE(step.what);
    step.run();
    ExpectLookupsAsAWalkFinds(*doc.get());
    // X belongs to an element of another name and H, once added, is a grandchild of the root, so
    // neither may ever be found by ID.
    EXPECT_EQ(doc->ElementById("X"), nullptr);
    EXPECT_EQ(doc->ElementById("H"), nullptr);
  }
  // The old ID must be gone from the lookup once the linked element has become "Z".
  EXPECT_EQ(doc->ElementById("F"), nullptr);
}

TEST(ElementLookups, KnowWhetherTheIdsAscend) {
  xml::XmlDocumentRef doc(xml::XmlDocument::Create());
  ASSERT_TRUE(doc->LoadText("<BASEELEMENT><ELEMENT ID=\"B\"/>\n<ELEMENT ID=\"D\"/></BASEELEMENT>"));
  xml::XmlNode* root = doc->DocumentElement();
  auto element = [&](const char* id, const char* name = "ELEMENT") { return NewElement(*doc.get(), id, name); };
  auto byId = [&](const char* id) { return doc->ElementById(id); };
  // Most changes that break the order are undone by the next step, so the answer has to turn true
  // again and not just stay false. After the equal "E" goes in, the IDs are A B C D E E, and
  // position 4 is the new one.
  const LookupStep steps[] = {
      {"between its neighbours", [&] { xml::InsertBefore(byId("D"), element("C")); }},
      {"first", [&] { xml::InsertBefore(byId("B"), element("A")); }},
      {"last", [&] { doc->AppendChild(root, element("E")); }},
      {"equal to the one after it", [&] { xml::InsertBefore(byId("E"), element("E")); }},
      {"the equal one removed", [&] { xml::RemoveNode(doc->ElementAt(4)); }},
      {"greater than the one after it", [&] { xml::InsertBefore(byId("C"), element("CC")); }},
      {"that one removed", [&] { xml::RemoveNode(byId("CC")); }},
      {"without an ID", [&] { doc->AppendChild(root, element(nullptr)); }},
      {"that one removed", [&] { xml::RemoveNode(doc->ElementAt(doc->ElementCount() - 1)); }},
      {"an ID beyond ASCII", [&] { doc->AppendChild(root, element("\xE9")); }},
      {"that one removed", [&] { xml::RemoveNode(doc->ElementAt(doc->ElementCount() - 1)); }},
      {"an element of another name", [&] { doc->AppendChild(root, element("F", "OTHER")); }},
  };
  for (const LookupStep& step : steps) {
    SCOPED_TRACE(step.what);
    step.run();
    ExpectLookupsAsAWalkFinds(*doc.get());
  }
}

// A document let go unchanged keeps its lookups in the parsed cache, and
// the next load of the file gets them with it, still right after a link.
TEST(ElementLookups, GoWithTheDocumentThroughTheParsedCache) {
  const std::string path = storetest::FreshFolder("element-lookups") + "/_index.xml";
  storetest::WriteBytes(path, "<BASEELEMENT><ELEMENT ID=\"A\"/><ELEMENT ID=\"C\"/></BASEELEMENT>\n");
  {
    xml::XmlDocumentRef first(xml::XmlDocument::Create());
    ASSERT_EQ(first->LoadFile(path), xml::LoadStatus::Loaded);
    // Asking by ID builds the lookup, so there is one to hand on when the document is let go at
    // the end of this block.
    ASSERT_TRUE(first->ElementById("C"));
  }
  xml::XmlDocumentRef again(xml::XmlDocument::Create());
  ASSERT_EQ(again->LoadFile(path), xml::LoadStatus::Loaded);
  ExpectLookupsAsAWalkFinds(*again.get());
  xml::XmlNode* b = again->CreateElement("ELEMENT");
  xml::SetAttribute(b, "ID", "B");
  // Linking B between A and C has to move C from position 1 to 2 in lookups that this document may
  // not have built itself.
  xml::InsertBefore(again->ElementById("C"), b);
  ExpectLookupsAsAWalkFinds(*again.get());
  EXPECT_EQ(again->ElementAt(1), b);
}

// A new value for an attribute, of the same length or not, changes that
// attribute alone: values the parser may have shared between nodes stay.
TEST(AttributeText, ANewValueChangesThatAttributeAlone) {
  xml::XmlDocumentRef doc(xml::XmlDocument::Create());
  // "12" occurs three times, twice within one element, so a value shared between attributes would
  // show a change in the wrong place.
  ASSERT_TRUE(doc->LoadText("<BASEELEMENT><ELEMENT IDX=\"12\" SEQ=\"12\"/><ELEMENT IDX=\"12\" SEQ=\"7\"/>"
                            "<ELEMENT IDX=\"a longer value of its own\"/></BASEELEMENT>"));
  xml::XmlNode* first = doc->ElementAt(0);
  xml::XmlNode* second = doc->ElementAt(1);
  xml::XmlNode* third = doc->ElementAt(2);
  // A value of the same length could be overwritten where it stands; the SEQ "12" beside it and
  // the IDX "12" of the second element must not follow.
  xml::SetAttributeUtf8(first, "IDX", "13");
  xml::SetAttributeUtf8(second, "SEQ", "8");
  xml::SetAttributeUtf8(third, "IDX", "a longer value of yours");
  // Longer than the old value, and set after the first element's equal value has already changed.
  xml::SetAttributeUtf8(second, "IDX", "100");
  EXPECT_EQ(doc->SaveText(),
            "<BASEELEMENT><ELEMENT IDX=\"13\" SEQ=\"12\"/><ELEMENT IDX=\"100\" SEQ=\"8\"/>"
            "<ELEMENT IDX=\"a longer value of yours\"/></BASEELEMENT>\n");
  // Both ways of writing the document must give the same bytes.
  EXPECT_EQ(doc->SaveText(), doc->SaveTextWithLibrary());
}

// The children of an element made outside a document (as the header
// read-ahead makes them) for texts of 0 to 24 bytes, short ones kept inside
// their text nodes: the document that takes the element in reads, writes
// and changes them as it does the ones SetNodeText gives.
TEST(FreeElement, TextsOfEveryShortLengthAreTheDocumentsOwn) {
  xml::XmlDocumentRef made(xml::XmlDocument::Create());
  xml::XmlDocumentRef set(xml::XmlDocument::Create());
  ASSERT_TRUE(made->LoadText("<BASEELEMENT/>"));
  ASSERT_TRUE(set->LoadText("<BASEELEMENT/>"));
  std::vector<std::string> texts;
  for (size_t length = 0; length <= 24; ++length) {
    std::string text;
    // Every third character is an ampersand, so escaping is tried along with length: 4 gives
    // "ab&d".
    for (size_t i = 0; i < length; ++i) text += static_cast<char>(i % 3 == 2 ? '&' : 'a' + i % 26);
    texts.push_back(text);
  }
  texts.push_back("Jos\xe9");  // 8-bit, converted
  xml::FreeElement element(xml::NewFreeElement("ELEMENT"));
  ASSERT_TRUE(element);
  for (const std::string& text : texts) ASSERT_NE(xml::AddFreeTextChild(element.get(), "T", text), nullptr);
  // release() gives up ownership, so from here on the element is the document's to free. Taking it
  // in does not link it; that is the next step.
  xml::XmlNode* taken = made->AdoptFreeElement(element.release());
  ASSERT_NE(taken, nullptr);
  ASSERT_NE(made->AppendChild(made->DocumentElement(), taken), nullptr);
  xml::XmlNode* built = set->AppendChild(set->DocumentElement(), set->CreateElement("ELEMENT"));
  // Copies each text, as SetNodeText wants a buffer it may write to.
  for (std::string text : texts)
    EXPECT_EQ(SetNodeText(set->AppendChild(built, set->CreateElement("T")), text.data()), 1);
  EXPECT_EQ(made->SaveText(), set->SaveText());
  EXPECT_EQ(made->SaveText(), made->SaveTextWithLibrary());
  size_t at = 0;
  for (xml::XmlNode* child = xml::FirstChildElement(taken, "T"); child; child = xml::NextSiblingElement(child, "T"))
    EXPECT_EQ(xml::NodeText(child), texts[at++]);
  // Without this count the loop above would also pass if children were missing.
  EXPECT_EQ(at, texts.size());
  // Each text given a shorter and a longer one in its place.
  for (xml::XmlNode* child = xml::FirstChildElement(taken, "T"); child; child = xml::NextSiblingElement(child, "T")) {
    // 40 characters are more than any text made above, so a text kept inside its node has to move
    // out of it.
    std::string shorter = "b", longer(40, 'c');
    EXPECT_EQ(SetNodeText(child, shorter.data()), 1);
    EXPECT_EQ(xml::NodeText(child), "b");
    EXPECT_EQ(SetNodeText(child, longer.data()), 1);
    EXPECT_EQ(xml::NodeText(child), std::string(40, 'c'));
  }
  // An element never taken in is freed with its children.
  xml::FreeElement dropped(xml::NewFreeElement("ELEMENT"));
  for (const std::string& text : texts) ASSERT_NE(xml::AddFreeTextChild(dropped.get(), "T", text), nullptr);
}

}  // namespace
}  // namespace zv::store
