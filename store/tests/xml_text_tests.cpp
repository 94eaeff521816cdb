// GetXMLData, control characters, TextBuffer and node texts.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "store/node_text.h"
#include "store/tests/store_test_home.h"
#include "store/xml/xml_document.h"
#include "store/xml_text.h"

namespace zv::store {
namespace {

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
    char output[64] = "untouched";
    const char* result = GetXMLData(c.text, c.start, c.end, output);
    if (c.rest)
      EXPECT_STREQ(result, c.rest) << c.text;
    else
      EXPECT_EQ(result, nullptr) << c.text;
    EXPECT_STREQ(output, c.output ? c.output : "untouched") << c.text;
  }
}

TEST(GetXMLData, WithoutAnEndMarkerCopiesTheRestWithTheStartMarker) {
  char output[64] = "";
  EXPECT_EQ(GetXMLData("ab<A>cd", "<A>", nullptr, output), nullptr);
  EXPECT_STREQ(output, "<A>cd");
  EXPECT_EQ(GetXMLData("abc", "", nullptr, output), nullptr);
  EXPECT_STREQ(output, "abc");
}

TEST(GetXMLData, APieceThatDoesNotFitTheOutputIsNotCopied) {
  char output[8] = "kept";
  EXPECT_EQ(GetXMLData("<A>1234567</A>", "<A>", "</A>", std::span<char>(output, 7)), nullptr);
  EXPECT_STREQ(output, "kept");
  EXPECT_EQ(GetXMLData("ab<A>cdefgh", "<A>", nullptr, std::span<char>(output, 8)), nullptr);
  EXPECT_STREQ(output, "kept");
  EXPECT_STREQ(GetXMLData("<A>1234567</A>!", "<A>", "</A>", output), "!");
  EXPECT_STREQ(output, "1234567");
}

TEST(ReplaceControlCharacters, BlanksControlsButKeepsLineBreaksTabsAndAccents) {
  char text[] = "a\vb\fc\td\re\nf\x01g\xe9";
  EXPECT_EQ(ReplaceControlCharacters(text), text);
  EXPECT_STREQ(text, "a b c\td\re\nf g\xe9");
}

TEST(TextBuffer, CutsAtItsCapacity) {
  auto buffer = std::make_unique<TextBuffer>();
  TextBuffer_Init(buffer.get());
  EXPECT_EQ(buffer->Capacity, 32768);
  std::string big(40000, 'x');
  EXPECT_EQ(TextBuffer_Append(buffer.get(), big.c_str(), -1), nullptr);
  EXPECT_EQ(buffer->Length, 32767);
  EXPECT_EQ(strlen(buffer->Text), 32767u);
  EXPECT_EQ(TextBuffer_Append(buffer.get(), "y", 1), nullptr);
  EXPECT_EQ(buffer->Length, 32767);
  EXPECT_EQ(buffer->Text[32766], 'x');

  TextBuffer_Init(buffer.get());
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
  std::string text = eightBit;
  EXPECT_EQ(SetNodeText(subject, text.data()), 1);
  std::string path = storetest::FreshFolder("node-text") + "/_index.xml";
  EXPECT_TRUE(doc->SaveFile(path));
  if (fileBytes) *fileBytes = storetest::ReadBytes(path);
  xml::XmlDocumentRef loaded(xml::XmlDocument::Create());
  EXPECT_EQ(loaded->LoadFile(path), xml::LoadStatus::Loaded);
  std::string read;
  EXPECT_EQ(GetNodeText(loaded->DocumentElement(), "SUBJECT", read), 1);
  return read;
}

TEST(NodeText, KeepsWindows1252TextAsUtf8InTheFile) {
  std::string bytes;
  EXPECT_EQ(roundTrip("Caf\xe9 \x80 5 < 6 & \"q\"", &bytes), "Caf\xe9 \x80 5 < 6 & \"q\"");
  EXPECT_NE(bytes.find("Caf\xc3\xa9 \xe2\x82\xac 5 &lt; 6 &amp;"), std::string::npos) << bytes;
  EXPECT_EQ(bytes.find("<?xml"), std::string::npos);
}

TEST(NodeText, SetterCleansTheCallersTextAndRefusesNoNode) {
  char text[] = "a\x0b" "b";
  EXPECT_EQ(SetNodeText(nullptr, text), 0);
  EXPECT_EQ(roundTrip("x\x01y", nullptr), "x y");
}

TEST(NodeText, ReadersGiveEmptyAndZeroForWhatIsMissing) {
  xml::XmlDocumentRef doc(xml::XmlDocument::Create());
  ASSERT_TRUE(doc->LoadText("<BASEELEMENT><SIZE>-42kb</SIZE><X>abc</X></BASEELEMENT>"));
  xml::XmlNode* root = doc->DocumentElement();
  EXPECT_EQ(GetNodeInteger(xml::FirstChildElement(root, "SIZE")), -42);
  EXPECT_EQ(GetNodeInteger(xml::FirstChildElement(root, "X")), 0);
  EXPECT_EQ(GetNodeInteger(nullptr), 0);
  char out[8] = "junk";
  EXPECT_EQ(GetNodeText(root, "MISSING", out, sizeof out), 0);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(GetNodeText(nullptr, "SIZE", out, sizeof out), 0);
  EXPECT_EQ(GetNodeText(root, "X", out, 3), 1);
  EXPECT_STREQ(out, "ab");
}

}  // namespace
}  // namespace zv::store
