// The VCF directory sink: its card format and locators, then the sink as
// the directory front drives it, through the front's entry functions over
// the tab-delimited directory table of a temporary installation.
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "providers/interfaces/directory/directory_records.h"
#include "providers/sinks/vcf_card.h"
#include "providers/sinks/vcf_store.h"
#include "testsupport/processes.h"
#include "testsupport/temp_home.h"

namespace {

namespace fs = std::filesystem;
namespace sink = zv::vcfsink;

// One temporary home serves all the tests of this program. It is made on the first call, and each
// case takes a folder of its own below it, so files of earlier cases can still be there when a
// later one runs.
testsupport::TempHome& home() {
  static testsupport::TempHome home("vcf-sink");
  return home;
}
// The comma expression calls home() for its effect and drops the result, so the temporary home
// exists before the first test starts, whichever test that is.
const bool homeMade = (home(), true);

// Binary mode keeps the CR LF line ends that the comparisons look for. A file that can't be opened
// reads as an empty string, so an expected "" holds for an empty and for a missing file alike.
std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// ---------------------------------------------------------------- cards

TEST(VcfCard, PropertiesBecomeTheStandardLines) {
  sink::Card card;
  // The sample holds one value with a semicolon, one with a backslash, an empty one, and two
  // properties (DIRECTORYID and MAILBOX) that have no vCard line of their own and so go out under
  // the X-ZV- prefix.
  card.properties = {{"DISPLAYNAME", "Ann Smith"},
                     {"EMAIL", "ann@example.com"},
                     {"PR_GIVEN_NAME", "Ann"},
                     {"PR_SURNAME", "Smith"},
                     {"PR_MIDDLE_NAME", ""},
                     {"PR_COMPANY_NAME", "Acme; Inc"},
                     {"PR_DEPARTMENT_NAME", "Sales\\East"},
                     {"PR_OFFICE_TELEPHONE_NUMBER", "555-0100"},
                     {"PR_HOME_TELEPHONE_NUMBER", "555-0101"},
                     {"PR_CELLULAR_TELEPHONE_NUMBER", "555-0102"},
                     {"PR_NICKNAME", "Annie"},
                     {"DIRECTORYID", "A1.VCF"},
                     {"MAILBOX", "ann"}};
  // The standard lines come in the order of the table in vcf_card.cpp, not in the order given
  // above. N stops after the given name because empty components at the end are dropped. In ORG
  // the escaped semicolon belongs to the company, and the bare one separates it from the
  // department.
  const std::string text =
      "BEGIN:VCARD\r\nVERSION:2.1\r\n"
      "N:Smith;Ann\r\n"
      "FN:Ann Smith\r\n"
      "NICKNAME:Annie\r\n"
      "ORG:Acme\\; Inc;Sales\\\\East\r\n"
      "TEL;WORK;VOICE:555-0100\r\n"
      "TEL;HOME;VOICE:555-0101\r\n"
      "TEL;CELL;VOICE:555-0102\r\n"
      "EMAIL;PREF;INTERNET:ann@example.com\r\n"
      "X-ZV-DIRECTORYID:A1.VCF\r\n"
      "X-ZV-MAILBOX:ann\r\n"
      "END:VCARD\r\n";
  EXPECT_EQ(sink::CardText(card), text);
  sink::Card back = sink::ParseCard(text);
  card.properties.erase("PR_MIDDLE_NAME");  // an empty value writes no line
  EXPECT_EQ(back.properties, card.properties);
  // The X-ZV- lines must come back as properties. If one were not recognised it would land here
  // and be written a second way.
  EXPECT_TRUE(back.otherLines.empty());
}

// Each value is written as the only property of a card and read back. The written line must be a
// single line, and the value must return byte for byte.
TEST(VcfCard, NoValueCanBreakItsLine) {
  struct Case {
    std::string value;  // Windows-1252
    std::string line;   // as written
  };
  // A byte from 0x80 up brings the UTF-8 charset: FC becomes C3 BC and 80 becomes E2 82 AC. A
  // control character brings quoted-printable, and only then is "=" written as =3D. With both, the
  // conversion comes first, so FC ends as =C3=BC. The last value shows that text after the first
  // colon can't end the card.
  const Case cases[] = {
      {"plain", "FN:plain"},
      {"M\xFCller \x80", "FN;CHARSET=UTF-8:M\xC3\xBCller \xE2\x82\xAC"},
      {"two\r\nlines", "FN;ENCODING=QUOTED-PRINTABLE:two=0D=0Alines"},
      {"a=b\tc", "FN;ENCODING=QUOTED-PRINTABLE:a=3Db=09c"},
      {"M\xFC\nX", "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BC=0AX"},
      {"END:VCARD", "FN:END:VCARD"},
  };
  for (const Case& c : cases) {
    sink::Card card;
    card.properties["DISPLAYNAME"] = c.value;
    std::string text = sink::CardText(card);
    // The whole card is compared, so a value that spilled into a further line would show up here
    // even if it still parsed.
    EXPECT_EQ(text, "BEGIN:VCARD\r\nVERSION:2.1\r\n" + c.line + "\r\nEND:VCARD\r\n") << c.value;
    EXPECT_EQ(sink::ParseCard(text).properties["DISPLAYNAME"], c.value) << text;
  }
}

TEST(VcfCard, ForeignLinesAndOtherSpellingsAreRead) {
  // This card differs from what CardText writes: a blank after BEGIN:, the telephone types in
  // another order, a TYPE= prefix, four name parts, a NOTE the table has no row for, and an empty
  // REV.
  const std::string text =
      "BEGIN: VCARD\r\nVERSION:2.1\r\n"
      "N:Doe;John;Q.;Dr.\r\n"
      "TEL;VOICE;WORK:1\r\n"
      "TEL;TYPE=CELL;VOICE:2\r\n"
      "EMAIL;INTERNET;PREF:john@example.com\r\n"
      "NOTE:kept as it is\r\n"
      "REV:\r\n"
      "END: VCARD\r\n";
  sink::Card card = sink::ParseCard(text);
  // Types are compared as a set, so VOICE;WORK and TYPE=CELL;VOICE find the rows for
  // TEL;WORK;VOICE and TEL;CELL;VOICE.
  EXPECT_EQ(card.properties, (sink::CardProperties{{"PR_SURNAME", "Doe"},
                                                   {"PR_GIVEN_NAME", "John"},
                                                   {"PR_MIDDLE_NAME", "Q."},
                                                   {"PR_DISPLAY_NAME_PREFIX", "Dr."},
                                                   {"PR_OFFICE_TELEPHONE_NUMBER", "1"},
                                                   {"PR_CELLULAR_TELEPHONE_NUMBER", "2"},
                                                   {"EMAIL", "john@example.com"}}));
  // NOTE is kept word for word. BEGIN, VERSION, REV and END are not, because CardText writes its
  // own frame and REV is dropped.
  EXPECT_EQ(card.otherLines, std::vector<std::string>{"NOTE:kept as it is"});
  // Kept lines go out last, directly before the end of the card.
  EXPECT_NE(sink::CardText(card).find("\r\nNOTE:kept as it is\r\nEND:VCARD\r\n"), std::string::npos);

  // Names are matched without regard to case. Aliases fold into one name, and a name without an
  // alias is just put in upper case.
  EXPECT_EQ(sink::CanonicalPropertyName("PR_Display_Name"), "DISPLAYNAME");
  EXPECT_EQ(sink::CanonicalPropertyName("PR_BNP_Email1Address"), "EMAIL");
  EXPECT_EQ(sink::CanonicalPropertyName("Phone"), "PHONE");
  // An empty result means the name is refused. A colon in it would end the property name too early
  // in an X-ZV- line.
  EXPECT_EQ(sink::CanonicalPropertyName("A:B"), "");
  // The wrapper is six characters in front and one behind, so the ten characters of "[SMTP:a@b]"
  // leave three. Addresses of another kind keep their brackets.
  EXPECT_EQ(sink::CanonicalPropertyValue("EMAIL", "[SMTP:a@b]"), "a@b");
  EXPECT_EQ(sink::CanonicalPropertyValue("EMAIL", "[SF:Main/a]"), "[SF:Main/a]");
}

TEST(VcfCard, LocatorsStayInsideTheirFolder) {
  struct Case {
    const char* locator;
    bool valid;
  };
  const Case cases[] = {
      {"VCF://Main/0123.VCF", true},  {"VCF://Main/x.vcf", true},        {"VCF://Main/[ann].VCF", true},
      {"VCF://../x.VCF", false},      {"VCF://Main/../x.VCF", false},    {"VCF://Main/a/b.VCF", false},
      {"VCF://Main/x.txt", false},    {"LDAP://Main/x.VCF", false},      {"VCF://Main", false},
      {"VCF:///x.VCF", false},        {"vcf://Main/x.VCF", false},       {"VCF://Ma\x01in/x.VCF", false},
  };
  for (const Case& c : cases) EXPECT_EQ(sink::ParseLocator(c.locator).has_value(), c.valid) << c.locator;

  // An id that already ends in .VCF is used as the file name as it is. Any other id gets .VCF
  // added after its own extension, as AB.MAI does on the next line.
  EXPECT_EQ(sink::LocatorText(*sink::LocationFor("Main", "AB.VCF", "", "")), "VCF://Main/AB.VCF");
  EXPECT_EQ(sink::LocatorText(*sink::LocationFor("Main", "AB.MAI", "", "")), "VCF://Main/AB.MAI.VCF");
  // Without id: the same name for the same name and address, another for another.
  auto noId = sink::LocationFor("Main", "", "Bob", "bob@example.com");
  ASSERT_TRUE(noId);
  EXPECT_EQ(noId->file.substr(0, 5), "NOID-");
  // The length counts the five characters of the prefix, which leaves twenty for the rest of the
  // name.
  EXPECT_EQ(noId->file.size(), 25u);
  EXPECT_EQ(*noId, *sink::LocationFor("Main", "", "Bob", "bob@example.com"));
  // The two addresses differ only in .com and .org, so the name must depend on the whole address.
  EXPECT_NE(*noId, *sink::LocationFor("Main", "", "Bob", "bob@example.org"));
  // LocationFor gives no location when a part can't be a plain file or folder name: a parent
  // folder, an id with a slash, an empty postoffice, or an id of 2100 characters.
  EXPECT_FALSE(sink::LocationFor("..", "AB.VCF", "", ""));
  EXPECT_FALSE(sink::LocationFor("Main", "../AB", "", ""));
  EXPECT_FALSE(sink::LocationFor("", "AB", "", ""));
  EXPECT_FALSE(sink::LocationFor("Main", std::string(2100, 'a'), "", ""));
}

// ------------------------------------------------------ through the front

struct Front {
  // The handle that bind() looks names up in. It has to be set before the first bind, and the
  // pointers below stay null until they are bound.
  void* library = nullptr;
  // Adds a record to the table directly, without going through the entry functions below, which is
  // how a test gets an entry that has no card.
  int (*DirectoryAdd)(DirectoryRecord*) = nullptr;
  int (*Directory_ClearFilter)() = nullptr;
  int (*Directory_SetFilterProperty)(const char*, const char*) = nullptr;
  int (*Directory_GetEntry)() = nullptr;
  int (*Directory_CreateEntry)() = nullptr;
  int (*Directory_DeleteEntry)() = nullptr;
  int (*DirectoryEntry_Clear)() = nullptr;
  int (*DirectoryEntry_SetProperty)(const char*, const char*, const char*) = nullptr;
  int (*DirectoryEntry_GetProperty)(const char*, const char*, void**, int32_t*) = nullptr;
  int (*DirectoryEntry_FreeProperty)(void*) = nullptr;
  int (*DirectoryEntry_Commit)() = nullptr;
  int (*Directory_SinkFindFirstEntry)() = nullptr;
  int (*Directory_SinkFindNextEntry)() = nullptr;
  int (*Directory_SinkFindClose)() = nullptr;
  int (*GetPropertyType)(const char*) = nullptr;

  // The pointer's type comes from the member passed in, and the cast takes it on trust. The
  // signatures declared above must therefore match the library's functions, as neither compiler
  // nor loader compares them.
  template <class Function>
  void bind(Function& function, const char* name) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    ASSERT_NE(function, nullptr) << name;
  }

  std::string property(const char* name) const {
    void* value = nullptr;
    int32_t length = 0;
    int result = DirectoryEntry_GetProperty("", name, &value, &length);
    if (result <= 0) return "<none>";
    // The length counts the closing zero, so "Ann" comes with length 4 and three characters are
    // copied. The copy is made before the value is handed back to the front to be freed.
    std::string text(static_cast<const char*>(value), length > 0 ? length - 1 : 0);
    DirectoryEntry_FreeProperty(value);
    return text;
  }

  // The old filter is cleared first, because a property left over from an earlier look-up would
  // narrow this one. The filter takes effect with the next Directory_GetEntry.
  void setFilter(const char* postoffice, const char* name, const char* value) const {
    Directory_ClearFilter();
    Directory_SetFilterProperty("POSTOFFICE", postoffice);
    Directory_SetFilterProperty(name, value);
  }
};

// The root of the running case. withFront sets it before the child starts, and dataFile, table and
// the test bodies build their paths from it.
std::string caseFolder;

std::string dataFile(const std::string& relative) { return caseFolder + "/data/" + relative; }
std::string table(const std::string& postoffice) {
  return readBytes(caseFolder + "/config/POSTOFFICES/" + postoffice + "/DIRECTORY.TAB");
}

// Runs body in a child process over a fresh installation of its own, the
// front loaded with the sinks enabled and the VCF sink registered as the
// run command registers it.
void withFront(const std::string& name, const std::function<void(Front&)>& body) {
  caseFolder = home().path(name);
  // The registry values and the loaded library belong to this child alone. Its exit code tells the
  // parent what happened: 2 for a registry value that could not be set, 3 for a front that did not
  // load, 1 for a failed expectation and 0 for success.
  auto outcome = testsupport::RunInChild([&] {
    using zv::reg::Hive;
    // Only the postoffices' configuration folders and the data root are made here. The folders for
    // the cards are left to the sink, so the tests cover their creation too.
    for (const char* folder : {"config/POSTOFFICES/Main", "config/POSTOFFICES/Sales", "data"})
      fs::create_directories(caseFolder + "/" + folder);
    const std::string root = "SOFTWARE\\Zelvane\\Zelvane";
    // The settings are written before the front is loaded, so they are in place whenever it reads
    // them. The chain stops at the first value that can't be set.
    bool set = zv::reg::setString(Hive::LocalMachine, root, "Application Directory", ZV_APP_DIR) &&
               zv::reg::setString(Hive::LocalMachine, root, "Configuration Directory", caseFolder + "/config") &&
               zv::reg::setString(Hive::LocalMachine, root, "Data Directory", caseFolder + "/data") &&
               zv::reg::setString(Hive::LocalMachine, root + "\\Providers\\Directory", "Current Provider",
                                  "Tab Delimited") &&
               zv::reg::setString(Hive::LocalMachine, root + "\\Providers\\Directory\\Tab Delimited", "Provider DLL",
                                  "ZVAIDPTD.DLL") &&
               zv::reg::setDword(Hive::LocalMachine, root + "\\Providers\\Directory\\Sinks", "Sinks Enabled", 1) &&
               zv::reg::setString(Hive::LocalMachine, root + "\\Providers\\Directory\\Sinks\\VCF", "Library",
                                  "ZVDSVCF.DLL");
    if (!set) return 2;
    Front front;
    // RTLD_NOW makes an unresolved symbol fail here instead of at some later call, and RTLD_LOCAL
    // keeps the front's symbols from serving other libraries.
    front.library = dlopen((std::string(ZV_APP_DIR) + "/ZVAIDP.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (front.library == nullptr) return 3;
    front.bind(front.DirectoryAdd, "DirectoryAdd");
    front.bind(front.Directory_ClearFilter, "Directory_ClearFilter");
    front.bind(front.Directory_SetFilterProperty, "Directory_SetFilterProperty");
    front.bind(front.Directory_GetEntry, "Directory_GetEntry");
    front.bind(front.Directory_CreateEntry, "Directory_CreateEntry");
    front.bind(front.Directory_DeleteEntry, "Directory_DeleteEntry");
    front.bind(front.DirectoryEntry_Clear, "DirectoryEntry_Clear");
    front.bind(front.DirectoryEntry_SetProperty, "DirectoryEntry_SetProperty");
    front.bind(front.DirectoryEntry_GetProperty, "DirectoryEntry_GetProperty");
    front.bind(front.DirectoryEntry_FreeProperty, "DirectoryEntry_FreeProperty");
    front.bind(front.DirectoryEntry_Commit, "DirectoryEntry_Commit");
    front.bind(front.Directory_SinkFindFirstEntry, "Directory_SinkFindFirstEntry");
    front.bind(front.Directory_SinkFindNextEntry, "Directory_SinkFindNextEntry");
    front.bind(front.Directory_SinkFindClose, "Directory_SinkFindClose");
    front.bind(front.GetPropertyType, "GetPropertyType");
    body(front);
    // Expectations that fail in the child are not counted in the parent's test, so they are turned
    // into an exit code. The child's output is then shown with the failure below.
    return ::testing::Test::HasFailure() ? 1 : 0;
  });
  EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
}

// Creates an entry and returns the id it was given, which is the first column of the last line of
// the postoffice's table.
std::string createEntry(Front& api, const char* postoffice, const char* displayName, const char* email,
                        const std::vector<std::pair<const char*, const char*>>& more = {}) {
  // Properties left from an earlier entry would otherwise become part of the new one.
  api.DirectoryEntry_Clear();
  api.DirectoryEntry_SetProperty("", "POSTOFFICE", postoffice);
  api.DirectoryEntry_SetProperty("", "DISPLAYNAME", displayName);
  api.DirectoryEntry_SetProperty("", "EMAIL", email);
  for (const auto& [name, value] : more) api.DirectoryEntry_SetProperty("", name, value);
  EXPECT_EQ(api.Directory_CreateEntry(), 1);
  std::string lines = table(postoffice);
  // The table has no line end after its last record, so the text behind the last "\n" is the
  // newest record, and a table of one line is taken from its start. The id is 36 characters long:
  // 32 and ".VCF".
  size_t line = lines.rfind('\n');
  return lines.substr(line == std::string::npos ? 0 : line + 1, 36);
}

TEST(VcfSink, EntriesAreCreatedReadCommittedAndDeleted) {
  withFront("life", [](Front& api) {
    std::string id = createEntry(api, "Main", "Ann Smith", "ann@example.com",
                                 {{"PR_GIVEN_NAME", "Ann"}, {"PR_SURNAME", "Smith"}, {"PR_COMPANY_NAME", "Acme; Inc"},
                                  {"PR_OFFICE_TELEPHONE_NUMBER", "555-0100"}});
    ASSERT_EQ(id.substr(32), ".VCF");
    // The columns are the id, a zero, the display name, the postoffice, the locator and the
    // address. The table holds the address in its [SMTP:...] wrapper, while the card holds it
    // bare.
    EXPECT_EQ(table("Main"), id + "\t0\tAnn Smith\tMain\tVCF://Main/" + id + "\t[SMTP:ann@example.com]");
    const std::string card = dataFile("DIRECTORY/Main/" + id);
    // Without a department ORG has one component and no separator. DIRECTORYID has no standard
    // line and is written with the X-ZV- prefix.
    EXPECT_EQ(readBytes(card),
              "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Smith;Ann\r\nFN:Ann Smith\r\nORG:Acme\\; Inc\r\n"
              "TEL;WORK;VOICE:555-0100\r\nEMAIL;PREF;INTERNET:ann@example.com\r\nX-ZV-DIRECTORYID:" +
                  id + "\r\nEND:VCARD\r\n");
    // The mask leaves just the permission bits, which must let the owner read and write and give
    // group and others nothing.
    EXPECT_EQ(fs::status(card).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // Read back through a look-up.
    api.setFilter("Main", "DIRECTORYID", id.c_str());
    ASSERT_EQ(api.Directory_GetEntry(), 1);
    EXPECT_EQ(api.property("PR_COMPANY_NAME"), "Acme; Inc");
    EXPECT_EQ(api.property("PR_GIVEN_NAME"), "Ann");
    EXPECT_EQ(api.property("PR_MIDDLE_NAME"), "<none>");
    EXPECT_EQ(api.property("EMAIL"), "ann@example.com");
    EXPECT_EQ(api.property("DLID"), "VCF://Main/" + id);
    EXPECT_EQ(api.GetPropertyType("PR_SURNAME"), 8);

    // Changed and committed: the card and the record.
    api.setFilter("Main", "DIRECTORYID", id.c_str());
    // A commit works on the current entry, so the entry is fetched first and then changed.
    // Properties that are not set again keep their values, as the surname and the address do here.
    ASSERT_EQ(api.Directory_GetEntry(), 1);
    api.DirectoryEntry_SetProperty("", "DISPLAYNAME", "Anne Smith");
    api.DirectoryEntry_SetProperty("", "PR_GIVEN_NAME", "Anne");
    api.DirectoryEntry_SetProperty("", "PR_CELLULAR_TELEPHONE_NUMBER", "555\n0199");
    EXPECT_EQ(api.DirectoryEntry_Commit(), 1);
    // The record keeps its id and locator, and the table still has a single line: the commit
    // replaces the record and adds none.
    EXPECT_EQ(table("Main"), id + "\t0\tAnne Smith\tMain\tVCF://Main/" + id + "\t[SMTP:ann@example.com]");
    std::string changed = readBytes(card);
    EXPECT_NE(changed.find("\r\nN:Smith;Anne\r\nFN:Anne Smith\r\n"), std::string::npos) << changed;
    // The line feed in the number forces quoted-printable, which writes it as =0A between 555 and
    // 0199.
    EXPECT_NE(changed.find("\r\nTEL;CELL;VOICE;ENCODING=QUOTED-PRINTABLE:555=0A0199\r\n"), std::string::npos) << changed;
    api.setFilter("Main", "DIRECTORYID", id.c_str());
    ASSERT_EQ(api.Directory_GetEntry(), 1);
    EXPECT_EQ(api.property("PR_CELLULAR_TELEPHONE_NUMBER"), "555\n0199");

    // A second card of the same id is refused and the first one stays.
    api.DirectoryEntry_Clear();
    api.DirectoryEntry_SetProperty("", "POSTOFFICE", "Main");
    api.DirectoryEntry_SetProperty("", "DIRECTORYID", id.c_str());
    api.DirectoryEntry_SetProperty("", "DISPLAYNAME", "Intruder");
    // The comparison after this covers the whole card, so a refused create must not leave even
    // part of its data behind.
    EXPECT_EQ(api.Directory_CreateEntry(), 0);
    EXPECT_EQ(readBytes(card), changed);

    // Deleted: the card and the record.
    api.setFilter("Main", "DIRECTORYID", id.c_str());
    ASSERT_EQ(api.Directory_GetEntry(), 1);
    EXPECT_EQ(api.Directory_DeleteEntry(), 1);
    EXPECT_FALSE(fs::exists(card));
    EXPECT_EQ(table("Main"), "");
  });
}

TEST(VcfSink, AnEntryOfTheTableAloneGetsItsCardAtItsFirstCommit) {
  withFront("table-only", [](Front& api) {
    // As the directory object adds it: no locator.
    DirectoryRecord record{};
    std::strcpy(record.DirectoryEntryID, "OLD.MAI");
    std::strcpy(record.DisplayName, "Old Entry");
    std::strcpy(record.Account, "Main");
    std::strcpy(record.MailAddress, "[SMTP:old@example.com]");
    ASSERT_EQ(api.DirectoryAdd(&record), 1);
    api.setFilter("Main", "DIRECTORYID", "OLD.MAI");
    ASSERT_EQ(api.Directory_GetEntry(), 1);
    // The front gives a locator even though the record holds none. It is the one LocationFor
    // builds from the id, with .VCF added to OLD.MAI.
    EXPECT_EQ(api.property("DLID"), "VCF://Main/OLD.MAI.VCF");
    EXPECT_EQ(api.property("PR_SURNAME"), "<none>");
    EXPECT_FALSE(fs::exists(dataFile("DIRECTORY/Main/OLD.MAI.VCF")));  // a look-up writes nothing
    api.DirectoryEntry_SetProperty("", "DISPLAYNAME", "Old Entry");
    api.DirectoryEntry_SetProperty("", "PR_SURNAME", "Entry");
    EXPECT_EQ(api.DirectoryEntry_Commit(), 1);
    // The card holds the two properties set on the entry. The address was not set, so it stays in
    // the table and has no EMAIL line here.
    EXPECT_EQ(readBytes(dataFile("DIRECTORY/Main/OLD.MAI.VCF")),
              "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Entry\r\nFN:Old Entry\r\nEND:VCARD\r\n");
    // The commit also writes the new locator into the record, which ties the old entry to its card
    // from now on.
    EXPECT_EQ(table("Main"), "OLD.MAI\t0\tOld Entry\tMain\tVCF://Main/OLD.MAI.VCF\t[SMTP:old@example.com]");
  });
}

TEST(VcfSink, TheWalkGoesOverEveryCard) {
  withFront("walk", [](Front& api) {
    // Bob is created first but expected second: the walk goes by postoffice, Main before Sales,
    // and not by age.
    createEntry(api, "Sales", "Bob", "bob@example.com", {{"PR_GIVEN_NAME", "Bob"}, {"PR_SURNAME", "Brown"}});
    std::string ann = createEntry(api, "Main", "Ann", "ann@example.com", {{"PR_GIVEN_NAME", "Ann"}});
    std::vector<std::string> seen;
    // First and Next return 1 as long as they stand on a card, whose properties are then read like
    // those of a looked-up entry. The close comes after the loop has run out.
    for (int more = api.Directory_SinkFindFirstEntry(); more == 1; more = api.Directory_SinkFindNextEntry())
      seen.push_back(api.property("PRS_DLID") + " " + api.property("PR_GIVEN_NAME") + " " + api.property("PR_SURNAME"));
    EXPECT_EQ(api.Directory_SinkFindClose(), 1);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "VCF://Main/" + ann + " Ann <none>");
    EXPECT_EQ(seen[1].substr(0, 12), "VCF://Sales/");
    EXPECT_EQ(seen[1].substr(48), " Bob Brown");
  });
}

TEST(VcfSink, NamesThatAreNoFileNamesWriteNothing) {
  withFront("names", [](Front& api) {
    // The first two ids contain a separator and must give no file. The third has none, and with
    // the extension added it is an ordinary file name.
    for (const char* id : {"../../escaped", "a/b", ".."}) {
      api.DirectoryEntry_Clear();
      api.DirectoryEntry_SetProperty("", "POSTOFFICE", "Main");
      api.DirectoryEntry_SetProperty("", "DIRECTORYID", id);
      api.DirectoryEntry_SetProperty("", "DISPLAYNAME", "Eve");
      // The result is not checked, since the test judges by the files found afterwards.
      api.Directory_CreateEntry();
    }
    api.DirectoryEntry_Clear();
    api.DirectoryEntry_SetProperty("", "POSTOFFICE", "../..");
    api.DirectoryEntry_SetProperty("", "DISPLAYNAME", "Eve");
    api.Directory_CreateEntry();
    // Only the id ".." names a card ("...VCF"), in the postoffice's folder.
    std::vector<std::string> files;
    // The search covers the whole temporary home and not just this case's folder, because a name
    // that escaped would put its file outside the folder it belongs to.
    for (const auto& entry : fs::recursive_directory_iterator(home().root())) {
      std::string first = fs::relative(entry.path(), home().root()).begin()->string();
      // The folders of the other cases hold cards of their own. A new case that leaves files in
      // the shared home and can run before this one has to be named here as well.
      bool otherCase = first == "life" || first == "table-only" || first == "walk";
      // The registry and the logs lie directly under the home, and the tables lie under config.
      // Files there are expected and say nothing about cards.
      if (entry.is_regular_file() && first != "registry" && first != "logs" && !otherCase &&
          !entry.path().string().starts_with(caseFolder + "/config/"))
        files.push_back(entry.path().string());
    }
    EXPECT_EQ(files, std::vector<std::string>{dataFile("DIRECTORY/Main/...VCF")});
  });
}

}  // namespace

namespace {

// A link the service user put in place of a mailbox's VCFROOT or of a
// postoffice's directory folder: no card is read, written, made or deleted
// where it leads, and the event log names it.
TEST(VcfSink, ACardFolderThatIsALinkIsLeftAlone) {
  // This case calls the store's functions directly, so it needs no front and only the data
  // directory in the registry.
  const std::string folder = home().path("linked");
  auto outcome = testsupport::RunInChild([&] {
    const std::string outside = folder + "/outside";
    fs::create_directories(outside);
    fs::create_directories(folder + "/data/POSTOFFICES/Main");
    fs::create_directories(folder + "/data/DIRECTORY");
    std::ofstream(outside + "/ann.VCF") << "BEGIN:VCARD\r\nFN:outside\r\nEND:VCARD\r\n";
    // Both links lead to the same outside folder, which already holds an ann.VCF. A read, write or
    // delete that followed either link would therefore find a real file to work on.
    fs::create_directory_symlink(outside, folder + "/data/POSTOFFICES/Main/VCFROOT");
    fs::create_directory_symlink(outside, folder + "/data/DIRECTORY/Main");
    if (!zv::reg::setString(zv::reg::Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane", "Data Directory",
                            folder + "/data"))
      return 2;
    sink::Card card;
    card.properties["DISPLAYNAME"] = "Ann";
    // The two locations differ only in the third field. Filled, it stands for a card in VCFROOT,
    // and empty for one in the postoffice's directory folder.
    const sink::CardLocation ofMailbox{"Main", "ann.VCF", "ann"};
    const sink::CardLocation ofDirectory{"Main", "ann.VCF", {}};
    for (const sink::CardLocation& location : {ofMailbox, ofDirectory}) {
      EXPECT_FALSE(sink::WriteCard(location, card));
      EXPECT_FALSE(sink::CreateCard(location, card));
      EXPECT_FALSE(sink::DeleteCard(location));
      sink::Card read;
      EXPECT_EQ(sink::ReadCard(location, read), sink::CardRead::Failed);
    }
    EXPECT_TRUE(sink::AllCards().empty());
    // The return values alone could hide a change that was made before the failure, so the outside
    // card is compared byte for byte.
    EXPECT_EQ(readBytes(outside + "/ann.VCF"), "BEGIN:VCARD\r\nFN:outside\r\nEND:VCARD\r\n");
    // The count shows that no new or temporary file was left beside the card.
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(outside)) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u);
    const std::string events = readBytes(home().path("logs/events.log"));
    EXPECT_NE(events.find("VCFROOT is a link"), std::string::npos) << events;
    return ::testing::Test::HasFailure() ? 1 : 0;
  });
  EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
}

}  // namespace
