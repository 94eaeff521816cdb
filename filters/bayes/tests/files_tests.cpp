// Dictionary files: the text file's bytes, the XML document, the choice by
// name (paths and URLs), the remote service frame and their console lines.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "bayes_test_support.h"
#include "filters/bayes/token_dictionary.h"
#include "store/api/file_replace.h"
#include "testsupport/name_server.h"
#include "testsupport/ports.h"
#include "testsupport/processes.h"

using namespace zv::bayes;
using bayes_tests::QuietDictionary;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

namespace {

// A slot as the tests compare it, ham before spam. The text file stores the two the other way
// round, so its expected bytes and these entries show the numbers swapped.
struct Entry {
  std::string token;
  int ham;
  int spam;
  bool operator==(const Entry&) const = default;
};

std::vector<Entry> entries(const TokenDictionary& dictionary) {
  std::vector<Entry> list;
  for (int32_t i = 0; i < dictionary.SlotCount(); ++i) {
    DictionarySlot slot = dictionary.Slot(i);
    if (slot.inUse) list.push_back({slot.token, slot.hamCount, slot.spamCount});
  }
  return list;
}

// The load time differs from run to run; a fixed N in its place lets the other console text be
// compared exactly.
std::string withoutTime(std::string console) {
  return std::regex_replace(console, std::regex("Time Taken: [0-9]+ milliseconds"), "Time Taken: N milliseconds");
}

// The tokens are picked for the rules of the two formats: "Zeta" sums to 1, "ab" has 2 characters
// and "caf\xE9" holds a byte above 127. Fill replaces the content but not the dictionary's name,
// so a load must come first to say where a save goes.
void fillSample(QuietDictionary& q) {
  q.Fill(120, 98, {{"watches", 3, 17}, {"Zeta", 1, 0}, {"ab", 4, 4}, {"caf\xE9", 2, 2}, {"alpha", 0, 5}});
}

}  // namespace

TEST(DictionaryFiles, ChoiceByName) {
  const std::pair<const char*, DictionaryKind> cases[] = {
      {"/var/dict.txt", DictionaryKind::Text},
      {"/var/dict.Xml", DictionaryKind::Xml},
      {"/var/DICT.XML.bak", DictionaryKind::Xml},
      {"http://host/dictionary", DictionaryKind::Remote},
      {"HTTP://host/service", DictionaryKind::Remote},
      {"http://host/dictionary.xml", DictionaryKind::Xml},
      {"", DictionaryKind::Text},
  };
  for (const auto& [name, kind] : cases) EXPECT_EQ(ChooseDictionaryKind(name), kind) << name;
}

TEST(DictionaryFiles, TextSaveWritesHeaderAndSlotsInOrder) {
  std::string folder = bayes_tests::TestFolder("text-save");
  QuietDictionary q;
  q.dictionary.LoadDictionaryNamed(folder + "/dict.txt");
  fillSample(q);
  q.dictionary.SetSettings({});
  q.Take();
  q.dictionary.SaveDictionary();
  // Spam comes before ham, in the header too: 98 spam and 120 ham, then "watches" with 17 and 3.
  // Lines end in CR LF and the byte E9 is written as it is.
  EXPECT_EQ(ReadBytes(folder + "/dict.txt"),
            "Token\t98\t120\r\nwatches\t17\t3\r\nZeta\t0\t1\r\nab\t4\t4\r\ncaf\xE9\t2\t2\r\nalpha\t5\t0\r\n");
  EXPECT_EQ(q.Take(), "");

  // Round trip: same totals, tokens, counts and slot order.
  QuietDictionary back;
  back.dictionary.LoadDictionaryNamed(folder + "/dict.txt");
  // The five tokens return, "ab" and "Zeta" among them: the text format does not drop them for
  // length or low counts, as the XML format does.
  EXPECT_EQ(entries(back.dictionary), entries(q.dictionary));
  EXPECT_EQ(back.dictionary.HamTotal(), 120);
  EXPECT_EQ(back.dictionary.SpamTotal(), 98);
  EXPECT_TRUE(back.dictionary.Loaded());
  EXPECT_EQ(withoutTime(back.Take()),
            "Loading Dictionary...\n\nDictionary Load Status:\nTime Taken: N milliseconds\n"
            "Dictionary Size: 5 tokens\n\nDictionary Loaded.\n");
}

TEST(DictionaryFiles, TextLoadReadsWhatItCan) {
  struct Case {
    const char* what;
    std::string content;
    int hamTotal, spamTotal;
    std::vector<Entry> entries;
  };
  // The first number is spam and the second ham, so "abc 5 6" becomes ham 6, spam 5. A line with
  // one number leaves ham at 0, and one without a TAB gives no token. Number text is read as far
  // as it goes: "x1" gives 0 and "2y" gives 2.
  const Case cases[] = {
      {"header only", "Token\t0\t0\r\n", 0, 0, {}},
      {"repeated token keeps its first line", "Token\t1\t2\r\nabc\t5\t6\r\nabc\t7\t8\r\n", 2, 1, {{"abc", 6, 5}}},
      {"LF lines, one TAB, no TAB, signs and junk",
       "Token\t-3\t+4\nonetab\t9\nnotab\nsigned\t-2\t+7\njunk\tx1\t2y\n", 4, -3,
       {{"onetab", 0, 9}, {"signed", 7, -2}, {"junk", 2, 0}}},
      {"empty file", "", 0, 0, {}},
  };
  std::string folder = bayes_tests::TestFolder("text-load");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(folder + "/dict.txt", c.content);
    QuietDictionary q;
    q.dictionary.LoadDictionaryNamed(folder + "/dict.txt");
    EXPECT_EQ(q.dictionary.HamTotal(), c.hamTotal);
    EXPECT_EQ(q.dictionary.SpamTotal(), c.spamTotal);
    EXPECT_EQ(entries(q.dictionary), c.entries);
  }
}

TEST(DictionaryFiles, MissingTextFileGivesAnEmptyLoadedDictionary) {
  QuietDictionary q;
  q.Fill(5, 5, {{"stale", 1, 1}});
  // The return of 0 reports the failure; Loaded() is true all the same, so it cannot be used to
  // tell whether the file was read.
  EXPECT_EQ(q.dictionary.LoadDictionaryNamed(bayes_tests::Scratch() + "/work/missing/dict.txt"), 0);
  // Never "Loaded" after "Failed".
  EXPECT_EQ(q.Take(), "Loading Dictionary...\n\nLoading Dictionary Failed.\n");
  EXPECT_TRUE(q.dictionary.Loaded());
  EXPECT_EQ(q.dictionary.SlotCount(), 0);
  EXPECT_EQ(q.dictionary.HamTotal(), 0);
}

namespace {
// Stops a file replacement at its "written" stage by returning false there; the other stages get
// true and go on.
bool failBeforeRename(const char* stage, const char*) { return std::string(stage) != "written"; }
}  // namespace

// A save that cannot finish (a crash, a full disk) leaves the previous file
// whole, for both formats.
TEST(DictionaryFiles, AFailedSaveLeavesThePreviousFile) {
  for (const char* name : {"dict.txt", "dict.xml"}) {
    SCOPED_TRACE(name);
    std::string folder = bayes_tests::TestFolder(std::string("failed-save-") + name);
    std::string path = folder + "/" + name;
    QuietDictionary q;
    q.dictionary.LoadDictionaryNamed(path);
    fillSample(q);
    q.dictionary.SaveDictionary();
    std::string before = ReadBytes(path);
    ASSERT_FALSE(before.empty());
    // Makes the content in memory differ from the file, so that an unchanged file really shows
    // that the second save did not go through.
    q.dictionary.AddLoadedToken("another", 9, 9);
    zv::store::SetFileReplaceHook(failBeforeRename);
    q.dictionary.SaveDictionary();
    // Removed before the checks, as the hook is not tied to this dictionary and would stop later
    // saves too.
    zv::store::SetFileReplaceHook(nullptr);
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(testsupport::ListBelow(folder).size(), 1u) << "no temporary file is left";
  }
}

TEST(DictionaryFiles, XmlSaveWritesElementsAndAttributesInOrder) {
  std::string folder = bayes_tests::TestFolder("xml-save");
  QuietDictionary q;
  q.dictionary.LoadDictionaryNamed(folder + "/dict.Xml");
  fillSample(q);
  q.Take();
  q.dictionary.SaveDictionary();
  // Tokens of 2 characters are left out; 8-bit text becomes UTF-8.
  EXPECT_EQ(ReadBytes(folder + "/dict.Xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<ELEMENTS><ENTRIES W=\"120\" B=\"98\"><E W=\"3\" B=\"17\">watches</E><E W=\"1\" B=\"0\">Zeta</E>"
            "<E W=\"2\" B=\"2\">caf\xC3\xA9</E><E W=\"0\" B=\"5\">alpha</E></ENTRIES></ELEMENTS>\n");
  EXPECT_EQ(q.Take(), "");

  // Back again: tokens whose counts sum to 3 or more.
  QuietDictionary back;
  back.dictionary.LoadDictionaryNamed(folder + "/dict.Xml");
  // Five tokens are cut twice: the save leaves out "ab" for its length, and the load leaves out
  // "Zeta", as 1 + 0 is below 3. "caf\xE9" is back to one byte.
  EXPECT_EQ(entries(back.dictionary), (std::vector<Entry>{{"watches", 3, 17}, {"caf\xE9", 2, 2}, {"alpha", 0, 5}}));
  EXPECT_EQ(back.dictionary.HamTotal(), 120);
  EXPECT_EQ(back.dictionary.SpamTotal(), 98);
  EXPECT_EQ(back.Take(),
            "Loading Dictionary...\nLoading Dictionary..\n...\nLoading Dictionary Completed. (3)\nDictionary Loaded.\n");
}

TEST(DictionaryFiles, XmlLoadFiltersEntries) {
  std::string folder = bayes_tests::TestFolder("xml-load");
  // Each element tries one rule. "fewcounts" sums to 2, "ab" is too short and 31 characters are
  // too long, while 30 fit. "nested" is found below another element, with its absent W taken as 0.
  // The second "first" is a repeat, and "outside" is not below ENTRIES. The euro sign becomes the
  // single byte 80, its Windows-1252 code.
  WriteBytes(folder + "/dict.xml",
             "<ELEMENTS><ENTRIES W=\"7\" B=\"9\">"
             "<E W=\"1\" B=\"1\">fewcounts</E>"
             "<E W=\"5\" B=\"0\">ab</E>"
             "<E W=\"5\" B=\"0\">" + std::string(31, 'x') + "</E>"
             "<E W=\"5\" B=\"0\">" + std::string(30, 'y') + "</E>"
             "<GROUP><E B=\"4\">nested</E></GROUP>"
             "<E W=\"2\" B=\"2\">first</E><E W=\"8\" B=\"8\">first</E>"
             "<E W=\"3\" B=\"0\">&#x20AC;uro</E>"
             "</ENTRIES><E W=\"9\" B=\"9\">outside</E></ELEMENTS>");
  QuietDictionary q;
  q.dictionary.LoadDictionaryNamed(folder + "/dict.xml");
  EXPECT_EQ(entries(q.dictionary), (std::vector<Entry>{{std::string(30, 'y'), 5, 0},
                                                        {"nested", 0, 4},
                                                        {"first", 2, 2},
                                                        {"\x80uro", 3, 0}}));
  EXPECT_EQ(q.dictionary.HamTotal(), 7);
  EXPECT_EQ(q.dictionary.SpamTotal(), 9);
}

TEST(DictionaryFiles, XmlThatDoesNotParseIsReported) {
  std::string folder = bayes_tests::TestFolder("xml-bad");
  WriteBytes(folder + "/dict.xml", "<ELEMENTS><ENTRIES W=\"1\">\n<E>broken</ENTRIES>");
  QuietDictionary q;
  q.Fill(1, 1, {{"stale", 5, 5}});
  EXPECT_EQ(q.dictionary.LoadDictionaryNamed(folder + "/dict.xml"), 0);
  std::string console = q.Take();
  // Never "Loaded" after the error.
  EXPECT_TRUE(std::regex_match(console, std::regex("Loading Dictionary...\nLoading Dictionary..\nError:\nCode = 0x[0-9a-f]+\n"
                                                   "Source = Line : 2; Char : [0-9]+\nError Description = [^\n]+\n")))
      << console;
  EXPECT_EQ(q.dictionary.SlotCount(), 0);
  EXPECT_TRUE(q.dictionary.Loaded());

  // A missing XML file is reported in the same form as a parse error, unlike a missing text file
  // with its "Failed" line.
  q.dictionary.LoadDictionaryNamed(folder + "/none.xml");
  console = q.Take();
  EXPECT_NE(console.find("Error:\nCode = 0x"), std::string::npos) << console;
}

TEST(DictionaryFiles, RemoteServiceNamesLoadAndSaveNothing) {
  QuietDictionary q;
  q.dictionary.LoadDictionaryNamed("http://127.0.0.1:9/dictionary");
  EXPECT_EQ(q.Take(),
            "Loading Dictionary...\n"
            "Initiating Shared Dictionary Service with Remote Zelvane Content Analysis Service\n"
            "Opened Session Zelvane Content Analysis Service\n"
            "Dictionary Loaded.\n");
  q.dictionary.AddLoadedToken("token", 3, 3);
  q.dictionary.SaveDictionary();
  EXPECT_EQ(q.Take(),
            "Closing Session Zelvane Content Analysis Service\n"
            "Closed Session Zelvane Content Analysis Service\n");
  // A cleanse comes back empty.
  q.dictionary.CleanseDictionary();
  // A purge and a release both leave SlotCount as it was, so 0 instead of 1 comes from the reload,
  // which brings no tokens from this kind of name.
  EXPECT_EQ(q.dictionary.SlotCount(), 0);
}

namespace {

// Python's http.server on a free loopback port, serving one folder.
class WebServer {
 public:
  // The log goes beside the served folder, not into it. The program is merely started here:
  // callers wait for Ready() before they ask for a document.
  explicit WebServer(const std::string& folder) : port_(testsupport::FreePort()) {
    pid_ = testsupport::StartProgram({"python3", "-m", "http.server", std::to_string(port_), "--bind", "127.0.0.1",
                                      "--directory", folder},
                                     folder + "/../server-" + std::to_string(port_) + ".log");
  }
  ~WebServer() {
    if (pid_ > 0) testsupport::StopProgram(pid_, 10000);
  }
  bool Ready() { return pid_ > 0 && testsupport::WaitFor([&] { return testsupport::PortAccepts(port_); }, 20000); }
  std::string Url(const std::string& path, const std::string& host = "127.0.0.1") const {
    return "http://" + host + ":" + std::to_string(port_) + path;
  }

 private:
  int port_;
  pid_t pid_ = -1;
};

}  // namespace

TEST(DictionaryFiles, XmlDictionaryFromAUrl) {
  std::string folder = bayes_tests::TestFolder("served");
  std::string document =
      "<?xml version=\"1.0\"?>\n<ELEMENTS><ENTRIES W=\"4\" B=\"6\"><E W=\"2\" B=\"3\">served</E></ENTRIES></ELEMENTS>\n";
  WriteBytes(folder + "/dict.xml", document);
  WebServer server(folder);
  ASSERT_TRUE(server.Ready());

  QuietDictionary q;
  q.dictionary.LoadDictionaryNamed(server.Url("/dict.xml"));
  EXPECT_EQ(entries(q.dictionary), (std::vector<Entry>{{"served", 2, 3}}));
  EXPECT_EQ(q.dictionary.HamTotal(), 4);
  q.Take();

  // Saving to a URL writes nothing and says so.
  q.dictionary.AddLoadedToken("more", 5, 5);
  q.dictionary.SaveDictionary();
  EXPECT_EQ(q.Take(), "A dictionary cannot be saved to a URL: nothing was written.\n");
  EXPECT_EQ(ReadBytes(folder + "/dict.xml"), document);

  // A missing document is a load error; the dictionary is empty.
  q.dictionary.LoadDictionaryNamed(server.Url("/absent.xml"));
  std::string console = q.Take();
  EXPECT_NE(console.find("Error:\nCode = 0x"), std::string::npos) << console;
  EXPECT_NE(console.find("404"), std::string::npos) << console;
  EXPECT_EQ(q.dictionary.SlotCount(), 0);

  // A host name is looked up through the installation's resolver.
  testsupport::LoopbackNameServer names("dictionary.zelvane.test", "127.0.0.1");
  testsupport::ScopedResolverConfig config(folder + "/../resolv.conf", names.configLine());
  q.dictionary.LoadDictionaryNamed(server.Url("/dict.xml", "dictionary.zelvane.test"));
  EXPECT_EQ(entries(q.dictionary), (std::vector<Entry>{{"served", 2, 3}}));
  EXPECT_GE(names.queries(), 1);
  q.Take();
  q.dictionary.LoadDictionaryNamed(server.Url("/dict.xml", "absent.zelvane.test"));
  console = q.Take();
  EXPECT_NE(console.find("Host not found: absent.zelvane.test"), std::string::npos) << console;
}

// A document cannot make the loader read other files.
TEST(DictionaryFiles, XmlExternalEntitiesAreNotLoaded) {
  std::string folder = bayes_tests::TestFolder("xml-entity");
  WriteBytes(folder + "/secret.txt", "secretword");
  // "secretword" has 10 characters and counts of 3, so it would pass the length and count filters
  // if the entity were replaced by the file's text. A miss therefore shows that this text did not
  // get in.
  WriteBytes(folder + "/dict.xml",
             "<?xml version=\"1.0\"?>\n<!DOCTYPE ELEMENTS [<!ENTITY xxe SYSTEM \"file://" + folder +
                 "/secret.txt\">]>\n<ELEMENTS><ENTRIES W=\"1\" B=\"1\"><E W=\"3\" B=\"0\">&xxe;</E>"
                 "<E W=\"3\" B=\"0\">plain</E></ENTRIES></ELEMENTS>");
  QuietDictionary q;
  q.dictionary.LoadDictionaryNamed(folder + "/dict.xml");
  int32_t ham = 0, spam = 0;
  EXPECT_EQ(q.dictionary.LookupToken("secretword", ham, spam), 0);
  // The rest of the document still loads: the entity does not turn it into a parse error.
  EXPECT_EQ(q.dictionary.LookupToken("plain", ham, spam), 1);
}
