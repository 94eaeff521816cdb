// Contacts: card lines read into index elements, elements written back as
// card bytes, name components set one at a time, and the folder scan that
// keeps the index in step with the .VCF files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "store/index/index_document.h"
#include "store/items/contacts.h"
#include "store/tests/message_fixtures.h"
#include "store/tests/store_test_home.h"

namespace zv::store {
namespace {

namespace x = xml;
using storetest::LoadIndexOf;
using storetest::ReadBytes;
using storetest::WriteBytes;

// Each element's ID with the names of its children.
std::vector<std::string> shapeOf(const std::string& folder) {
  // An index that can't be loaded and an index without elements both come back as an empty vector,
  // so a test that expects no cards must also look at the index file itself.
  std::vector<std::string> shape;
  x::XmlDocumentRef document(LoadIndexOf(folder));
  if (!document) return shape;
  for (x::XmlNode* e = x::FirstChildElement(document->DocumentElement()); e; e = x::NextSiblingElement(e)) {
    std::string id, line;
    x::GetAttribute(e, "ID", id);
    // Each entry reads like "A.VCF: FN=Al MODIFIEDDATE=...", children in document order; the tests
    // below match on these exact spaces and positions.
    line = id + ":";
    for (x::XmlNode* c = x::FirstChildElement(e); c; c = x::NextSiblingElement(c))
      line += " " + x::NodeName(c) + "=" + x::NodeText(c);
    shape.push_back(line);
  }
  return shape;
}

TEST(VCardLines, ValueIsTheRestOfTheLineAndOddLinesAreSkipped) {
  // Only the first colon splits a line, so "NOTE:Meeting at 10:30" keeps "10:30" whole. Lines
  // without a colon or without a name yield nothing, BEGIN and END are dropped in either case, and
  // a bare \n ends a line as \r\n does.
  std::string card =
      "BEGIN:VCARD\r\nVERSION:2.1\r\nNOTE:Meeting at 10:30\r\nURL:http://example.com:8080/x\r\n"
      "no colon here\r\n\r\n:empty name\r\nTEL;WORK;VOICE:555\nend:VCARD\r\n";
  std::vector<VCardLine> expected = {{"VERSION", "2.1"},
                                     {"NOTE", "Meeting at 10:30"},
                                     {"URL", "http://example.com:8080/x"},
                                     {"TEL;WORK;VOICE", "555"}};
  EXPECT_EQ(ParseVCardLines(card), expected);
  // Both ";" and "=" turn into "_", which gives a name that can stand as an XML element.
  EXPECT_EQ(ContactElementName("EMAIL;PREF;INTERNET"), "EMAIL_PREF_INTERNET");
  EXPECT_EQ(ContactElementName("ADR;TYPE=WORK"), "ADR_TYPE_WORK");
}

TEST(VCardLines, SavedContactHasTheCardBytes) {
  x::XmlDocumentRef document(x::XmlDocument::Create());
  x::XmlNode* element = document->AppendChild(nullptr, document->CreateElement("ELEMENT"));
  x::SetAttribute(element, "ID", "C1.VCF");
  auto add = [&](const char* name, const char* text) {
    x::SetText(document->AppendChild(element, document->CreateElement(name)), text);
  };
  // Not everything is written back as stored: VERSION 3.0 goes out as 2.1, REV loses its text and
  // MODIFIEDDATE is left out, while the underscores of TEL_WORK_VOICE become semicolons again.
  add("VERSION", "3.0");
  add("N", "Smith;John");
  add("TEL_WORK_VOICE", "555-1234");
  add("NOTE", "Meeting at 10:30");
  add("REV", "old");
  add("MODIFIEDDATE", "12345");
  const char* expected =
      "BEGIN: VCARD\r\nVERSION:2.1\r\nN:Smith;John\r\nTEL;WORK;VOICE:555-1234\r\nNOTE:Meeting at 10:30\r\n"
      "REV:\r\nEND: VCARD\r\n";
  EXPECT_EQ(VCardTextOf(element), expected);

  std::string folder = storetest::FreshFolder("contacts-save");
  ASSERT_TRUE(SaveContactFile(element, folder));
  EXPECT_EQ(ReadBytes(folder + "/C1.VCF"), expected);
  // A folder that is not there: the write reports failure.
  EXPECT_FALSE(SaveContactFile(element, folder + "/missing"));
  // The folder exists here, so the refusal comes from the ID alone: it names the file, and one
  // that leads out of the folder is not written.
  x::SetAttribute(element, "ID", "../escape.VCF");
  EXPECT_FALSE(SaveContactFile(element, folder));
}

TEST(ContactProperties, ComponentsAreSetOneAtATime) {
  struct Case {
    const char* before;
    int position;
    const char* value;
    const char* after;
  } cases[] = {
      {"Smith;John;;Dr", 2, "Ann", "Smith;Ann;;Dr"},
      {"Smith", 2, "Ann", "Smith;Ann"},
      {"", 4, "Dr", ";;;Dr"},
      {"Smith;John", 1, "Jones", "Jones;John"},
  };
  // Positions count from 1. A position past the end is reached by adding semicolons: setting 4 in
  // an empty text gives ";;;Dr", and components not addressed keep their text.
  for (const Case& c : cases) EXPECT_EQ(ReplaceContactComponent(c.before, c.position, c.value), c.after) << c.before;
  EXPECT_EQ(ContactComponent("a;b;c", 3), "c");
  EXPECT_EQ(ContactComponent("a", 1), "a");
  EXPECT_EQ(ContactComponent("a", 2), "");

  x::XmlDocumentRef document(x::XmlDocument::Create());
  x::XmlNode* element = document->AppendChild(nullptr, document->CreateElement("ELEMENT"));
  x::SetText(document->AppendChild(element, document->CreateElement("N")), "Smith;John;;Dr");
  // Property names match in any case. The given name is the second component of N, so "John" is
  // replaced and the prefix "Dr" stays.
  EXPECT_EQ(SetContactProperty(element, "pr_given_name", "Ann"), 1);
  EXPECT_EQ(SetContactProperty(element, "PR_NO_SUCH", "x"), 0);
  EXPECT_EQ(x::NodeText(x::FirstChildElement(element, "N")), "Smith;Ann;;Dr");
  // A property whose element is missing gets one.
  EXPECT_EQ(SetContactProperty(element, "PR_LOCALITY", "Town"), 1);
  EXPECT_EQ(x::NodeText(x::FirstChildElement(element, "ADR_WORK")), ";;;Town");

  // On success the call hands over an allocated buffer that the caller must free. The size counts
  // the terminating zero, hence 3 for "Dr".
  void* value = nullptr;
  int32_t size = 0;
  ASSERT_EQ(GetContactProperty(element, "PR_DISPLAY_NAME_PREFIX", &value, &size), 2);
  EXPECT_STREQ(static_cast<char*>(value), "Dr");
  EXPECT_EQ(size, 3);
  free(value);
  // Reading reports failure as -1, where setting an unknown property reports 0.
  EXPECT_EQ(GetContactProperty(element, "PR_TITLE", &value, &size), -1);
  EXPECT_EQ(GetContactProperty(element, "PR_NO_SUCH", &value, &size), -1);

  ContactPropertyMapping mapping;
  ASSERT_EQ(MapContactProperty("zv_modified_date", &mapping), 1);
  EXPECT_EQ(mapping.elementName, "MODIFIEDDATE");
  EXPECT_EQ(mapping.valueType, 7);
  EXPECT_EQ(MapContactProperty("ZV_ITEM_ID", &mapping), 0);
}

class ContactScan : public ::testing::Test {
 protected:
  void SetUp() override { folder = storetest::FreshFolder("contacts-scan"); }
  void card(const char* name, const char* fullName) {
    WriteBytes(folder + "/" + name, std::string("BEGIN:VCARD\r\nFN:") + fullName + "\r\nEND:VCARD\r\n");
  }
  std::string folder;
};

TEST_F(ContactScan, IndexesEachCardInListingOrder) {
  // B is written before A, so finding A first shows that the order doesn't follow creation.
  card("B.VCF", "Bea");
  card("A.VCF", "Al");
  card("_TMP.VCF", "hidden");
  card(".VCF", "hidden");
  WriteBytes(folder + "/note.txt", "FN:not a card\r\n");
  ASSERT_EQ(ScanContacts(folder.c_str(), 0), 1);
  std::vector<std::string> shape = shapeOf(folder);
  ASSERT_EQ(shape.size(), 2u);
  // rfind with position 0 tests for a prefix; the comparison stops before the date's value, which
  // differs from run to run.
  EXPECT_EQ(shape[0].rfind("A.VCF: FN=Al MODIFIEDDATE=", 0), 0u) << shape[0];
  EXPECT_EQ(shape[1].rfind("B.VCF: FN=Bea MODIFIEDDATE=", 0), 0u) << shape[1];
  EXPECT_FALSE(storetest::Exists(folder + "/_index.blk"));

  // A second scan with no card changed must leave the index the same byte for byte.
  std::string index = ReadBytes(folder + "/_index.xml");
  ASSERT_EQ(ScanContacts(folder.c_str(), 0), 1);
  EXPECT_EQ(ReadBytes(folder + "/_index.xml"), index);
}

TEST_F(ContactScan, ChangedCardIsRefreshedAndDeletedCardDropped) {
  card("A.VCF", "Al");
  card("B.VCF", "Bea");
  ASSERT_EQ(ScanContacts(folder.c_str(), 0), 1);
  card("B.VCF", "Beatrice");
  // The rewritten card's time now lies an hour back, yet it must still be refreshed, so looking
  // only for newer times would miss it.
  storetest::SetAgeSeconds(folder + "/B.VCF", 3600);
  ASSERT_EQ(ScanContacts(folder.c_str(), 0), 1);
  std::vector<std::string> shape = shapeOf(folder);
  ASSERT_EQ(shape.size(), 2u);
  // "A.VCF: " is seven characters long, so FN is still the first child of the card that didn't
  // change.
  EXPECT_EQ(shape[0].find("FN=Al"), 7u);
  // A refreshed element starts and ends with the same MODIFIEDDATE.
  const std::string& b = shape[1];
  size_t first = b.find("MODIFIEDDATE=");
  size_t last = b.rfind("MODIFIEDDATE=");
  ASSERT_NE(first, last) << b;
  EXPECT_EQ(b.rfind("B.VCF: MODIFIEDDATE=", 0), 0u) << b;
  EXPECT_NE(b.find("FN=Beatrice"), std::string::npos);
  // The first date is cut at the next space, while the last runs to the end of the string because
  // it is the final child.
  EXPECT_EQ(b.substr(first, b.find(' ', first) - first), b.substr(last));

  ASSERT_EQ(std::remove((folder + "/A.VCF").c_str()), 0);
  ASSERT_EQ(ScanContacts(folder.c_str(), 0), 1);
  shape = shapeOf(folder);
  ASSERT_EQ(shape.size(), 1u);
  EXPECT_EQ(shape[0].rfind("B.VCF:", 0), 0u);

  ASSERT_EQ(std::remove((folder + "/B.VCF").c_str()), 0);
  ASSERT_EQ(ScanContacts(folder.c_str(), 1), 1);
  EXPECT_TRUE(shapeOf(folder).empty());
  // The empty shape alone could mean an unreadable index; the root element in the file shows that
  // an empty index was saved.
  EXPECT_NE(ReadBytes(folder + "/_index.xml").find("BASEELEMENT"), std::string::npos);
}

TEST_F(ContactScan, InvalidCardNamesAreSkippedAndBadFoldersFail) {
  // "1BAD" starts with a digit and can't name an XML element, so that line is dropped while the
  // rest of the card is indexed. BEGIN and END lines aren't needed for that.
  WriteBytes(folder + "/A.VCF", "1BAD:x\r\nX-GOOD:y\r\n");
  ASSERT_EQ(ScanContacts(folder.c_str(), 0), 1);
  std::vector<std::string> shape = shapeOf(folder);
  ASSERT_EQ(shape.size(), 1u);
  EXPECT_EQ(shape[0].rfind("A.VCF: X-GOOD=y MODIFIEDDATE=", 0), 0u) << shape[0];
  EXPECT_EQ(ScanContacts((folder + "/missing").c_str(), 0), 0);
  EXPECT_EQ(ScanContacts("", 0), 0);
}

}  // namespace
}  // namespace zv::store
