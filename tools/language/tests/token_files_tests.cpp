// Token files: their names under both authoring versions, the language
// list and its fall-backs, the language roots, translated values, "Update
// File", the encodings and the log.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tools/language/language_text.h"
#include "tools/language/tests/language_test_support.h"
#include "tools/language/token_files.h"

namespace zv::language {
namespace {

using langtest::appDir;
using langtest::utf16File;

std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

TEST(TokenFiles, NamesFollowTheAuthoringVersion) {
  langtest::freshInstallation();
  langtest::removeRootValue("Authoring Version");
  EXPECT_EQ(getAuthoringVersion(), 0u);
  EXPECT_EQ(getBaseLanguageCode(), "EN");
  EXPECT_EQ(appliedBaseMapPath("WebMail", "default.net"), appDir("WebMail-default.net-tokens.txt"));
  EXPECT_EQ(translationPath("WebMail", "default.net", "fr", usesVersionTwoNames()),
            appDir("WebMail-default.net-tokens.fr"));
  EXPECT_EQ(translationWorkPath("WebMail", "default.net", "fr", false), appDir("WebMail-default.net-_tokens.fr"));

  langtest::setRootDword("Authoring Version", 2);
  EXPECT_EQ(getBaseLanguageCode(), "SYS");
  EXPECT_EQ(appliedBaseMapPath("WebMail", "default.net"), appDir("WebMail-default.net-tokens.map"));
  langtest::write(appDir("WebMail-default.net-lang.txt"), langtest::ansiFile({"French\tfr"}));
  EXPECT_EQ(translationPath("WebMail", "default.net", getLanguageAbbreviation("WebMail", "French", "default.net"), true),
            appDir("WebMail-default.net-tokens-fr.map"));
  EXPECT_EQ(translationWorkPath("WebMail", "default.net", "fr", true), appDir("WebMail-default.net-_tokens-fr.map"));
  // The window's token list always reads the version 2 base map.
  EXPECT_EQ(baseMapPath("WebAdmin", "enterprise.net"), appDir("WebAdmin-enterprise.net-tokens.map"));
  EXPECT_EQ(languageListPath("WebAdmin", "enterprise.net"), appDir("WebAdmin-enterprise.net-lang.txt"));
  // Without the setting the token files lie in the program's folder, never
  // at the root of the file system.
  langtest::removeRootValue("Application Directory");
  EXPECT_EQ(baseMapPath("WebMail", "default.net"), std::string(ZV_TEST_BIN_DIR) + "/WebMail-default.net-tokens.map");
  langtest::setRootString("Application Directory", appDir());
  // An abbreviation that would lead out of the folder names no file.
  EXPECT_EQ(translationPath("WebMail", "default.net", "../x", true), "");
}

TEST(TokenFiles, AbbreviationsFromTheListOrTheBuiltInTable) {
  langtest::freshInstallation();
  // Without a list: the built-in table, by the upper-cased name.
  struct Case {
    const char* name;
    const char* abbreviation;
  } builtIn[] = {{"French", "fr"}, {"brazilian portuguese", "br_pt"}, {"Portugese", "pt"},
                 {"Danish", "dk"}, {"Swedish", ""},                    {"Klingon", ""}};
  for (const auto& c : builtIn)
    EXPECT_EQ(getLanguageAbbreviation("WebMail", c.name, "default.net"), c.abbreviation) << c.name;

  std::vector<std::string> lines;
  for (const Language& l : defaultLanguages()) lines.push_back(l.name + "\t" + l.abbreviation);
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[10], "Brazilian Portuguese\tpt-BR");
  lines.push_back("french\tFRX");  // a later line never wins
  lines.push_back("Klingon");      // no abbreviation
  langtest::write(appDir("WebMail-default.net-lang.txt"), langtest::ansiFile(lines));
  struct Case listed[] = {{"FRENCH", "fr"}, {"Brazilian Portuguese", "pt-BR"}, {"Swedish", "sw"}, {"Klingon", ""},
                          {"Vulcan", ""}};
  for (const auto& c : listed)
    EXPECT_EQ(getLanguageAbbreviation("WebMail", c.name, "default.net"), c.abbreviation) << c.name;
  // The list of another base is another file.
  EXPECT_EQ(getLanguageAbbreviation("WebMail", "Swedish", "enterprise.net"), "");
}

TEST(TokenFiles, LanguageRoots) {
  const std::string dir = langtest::freshInstallation();
  struct Case {
    const char* application;
    const char* base;
    std::string root;
  } cases[] = {
      {"WebMail", "default.net", dir + "/ZEDAreZuzi/default/lang"},
      {"webmail", "ENTERPRISE.NET", dir + "/ZEDAreZuzi/Enterprise/lang"},
      {"WebAdmin", "default.net", dir + "/DARUreDezor/default/lang"},
      {"anything", "Enterprise.Net", dir + "/DARUreDezor/enterprise/lang"},
      {"WebMail", "other.net", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(getLanguageRootFolder(c.application, c.base), c.root) << c.application << c.base;
  // Existing folders are found without regard to case.
  langtest::write(dir + "/zedarezuzi/DEFAULT/Lang/SYS/a.asp", "x");
  EXPECT_EQ(getLanguageRootFolder("WebMail", "default.net"), dir + "/zedarezuzi/DEFAULT/Lang");

  langtest::setRootString("Source Root", dir + "/src");
  EXPECT_EQ(getLanguageRootFolder("WebAdmin", "enterprise.net"), dir + "/src/WebAdmin/base/enterprise.net/lang");
  EXPECT_EQ(getLanguageRootFolder("WEBMAIL", "other.net"), dir + "/src/WebMail/base/other.net/lang");
  langtest::removeRootValue("Source Root");
  // Without an application directory the installed folders are nowhere.
  langtest::removeRootValue("Application Directory");
  EXPECT_EQ(getLanguageRootFolder("WebMail", "default.net"), "");
  langtest::setRootString("Application Directory", dir);
}

TEST(TokenFiles, TranslatedValuesAndTheirKeys) {
  langtest::freshInstallation();
  langtest::write(appDir("WebMail-default.net-lang.txt"), langtest::ansiFile({"French\tfr"}));
  langtest::write(appDir("WebMail-default.net-tokens-fr.map"),
                  utf16File({"[ZV_TXT-A]\tx\ty", "[ZV_TXT-B] \tspaced", "", "[ZV_TXT-C]\tfirst", "[ZV_TXT-C]\tsecond",
                             "plain text\tTexte"}));
  struct Case {
    std::u16string token;
    std::string value;
  } cases[] = {
      {u"[ZV_TXT-A]", "x"},           {u"[ZV_TXT-A]: Hello", "x"},  {u"[ZV_TXT-A]:", "x"},
      {u"[ZV_TXT-B]", ""},            {u"[ZV_TXT-C]", "first"},     {u"[zv_txt-a]", ""},
      {u"plain text", "Texte"},       {u"plain text]: no", ""},     {u"[ZV_TXT-Z]", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(utf16ToUtf8(getTranslatedValue("WebMail", c.token, "default.net", "French")), c.value)
        << utf16ToUtf8(c.token);
  std::optional<Translation> loaded = loadTranslation("WebMail", "default.net", "French");
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->tokens.size(), 6u);  // the empty line is a line
  EXPECT_EQ(utf16ToUtf8(loaded->tokens[0]), "[ZV_TXT-A]");
  EXPECT_EQ(utf16ToUtf8(loaded->tokens[2]), "");
  EXPECT_EQ(utf16ToUtf8(loaded->values[4]), "second");
  EXPECT_FALSE(loadTranslation("WebMail", "default.net", "German"));
  EXPECT_EQ(getTranslatedValue("WebMail", u"[ZV_TXT-A]", "default.net", "German"), u"");
}

TEST(TokenFiles, UpdateFile) {
  langtest::freshInstallation();
  langtest::write(appDir("WebMail-default.net-lang.txt"), langtest::ansiFile({"French\tfr"}));
  const std::string path = appDir("WebMail-default.net-tokens-fr.map");

  // A missing file is made with the one line.
  EXPECT_EQ(setTranslatedValue("WebMail", "default.net", "French", u"[ZV_TXT-A]: Hello", u"Bonjour"),
            UpdateOutcome::Created);
  EXPECT_EQ(langtest::read(path), utf16File({"[ZV_TXT-A]\tBonjour"}));

  // The key on several lines (one with blanks after it, one with more
  // fields): all rewritten, field 1 kept as it was; other lines untouched.
  langtest::write(path, utf16File({"[ZV_TXT-A]\told", "[ZV_TXT-B]\tkeep\textra", "[ZV_TXT-A]  \tolder\tx", ""}));
  EXPECT_EQ(setTranslatedValue("WebMail", "default.net", "French", u"[ZV_TXT-A]: Hello", u"Salut \u00e9\u4e2d"),
            UpdateOutcome::Replaced);
  EXPECT_EQ(langtest::read(path), utf16File({"[ZV_TXT-A]\tSalut é中", "[ZV_TXT-B]\tkeep\textra",
                                             "[ZV_TXT-A]  \tSalut é中", ""}));
  // The line with blanks is not what the look-up finds first; the exact one is.
  EXPECT_EQ(getTranslatedValue("WebMail", u"[ZV_TXT-A]", "default.net", "French"), u"Salut \u00e9\u4e2d");

  // A key not in the file is added at its end; a bare token is its own key.
  EXPECT_EQ(setTranslatedValue("WebMail", "default.net", "French", u"[ZV_TXT-NEW]", u"neu"), UpdateOutcome::Replaced);
  EXPECT_EQ(getTranslatedValue("WebMail", u"[ZV_TXT-NEW]", "default.net", "French"), u"neu");
  EXPECT_FALSE(langtest::exists(appDir("WebMail-default.net-_tokens-fr.map")));

  // Version 1 names: the earlier file and its work file.
  langtest::setRootDword("Authoring Version", 1);
  EXPECT_EQ(setTranslatedValue("WebMail", "default.net", "French", u"[ZV_TXT-A]", u"un"), UpdateOutcome::Created);
  EXPECT_EQ(langtest::read(appDir("WebMail-default.net-tokens.fr")), utf16File({"[ZV_TXT-A]\tun"}));
  langtest::setRootDword("Authoring Version", 2);

  // A value with a line break would be lines of its own: refused.
  const std::string kept = langtest::read(path);
  EXPECT_EQ(setTranslatedValue("WebMail", "default.net", "French", u"[ZV_TXT-A]", u"one\r\n[ZV_TXT-B]\ttwo"),
            UpdateOutcome::Refused);
  EXPECT_EQ(langtest::read(path), kept);

  // A file that cannot be read is left alone, with a log line.
  const std::string german = appDir("WebMail-default.net-tokens-de.map");
  langtest::write(appDir("WebMail-default.net-lang.txt"), langtest::ansiFile({"French\tfr", "German\tde"}));
  ASSERT_EQ(::mkdir(german.c_str(), 0700), 0);
  size_t mark = langtest::logMark();
  EXPECT_EQ(setTranslatedValue("WebMail", "default.net", "German", u"[ZV_TXT-A]", u"eins"), UpdateOutcome::Failed);
  EXPECT_EQ(langtest::logSince(mark), std::vector<std::string>{"Unable to update token"});
}

TEST(TokenFiles, EncodingsAndNames) {
  EXPECT_EQ(hex(encodeUtf8(u"A\u00e9")), "41 C3 A9");
  EXPECT_EQ(hex(encodeUtf8(u"\u4e2d")), "E4 B8 AD");
  // Beyond the Basic Multilingual Plane: each surrogate on its own.
  EXPECT_EQ(hex(encodeUtf8(u"\U0001F600")), "ED A0 BD ED B8 80");
  EXPECT_EQ(encodeUtf8(u""), "");
  EXPECT_EQ(hex(utf16ToAnsi(u"\u00e9\u20ac\u4e2d")), "E9 80 3F");
  EXPECT_EQ(ansiToUtf16("\xE9\x80"), u"\u00e9\u20ac");
  EXPECT_EQ(utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(utf8ToUtf16("\xF0\x9F\x98\x80"), u"\U0001F600");

  // Lines: LF or CR LF, no empty line after a final line end; the mark skipped.
  EXPECT_EQ(ansiLines("a\r\nb\nc"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(ansiLines("a\r\n\r\n"), (std::vector<std::string>{"a", ""}));
  EXPECT_EQ(utf16Lines(langtest::utf16File({"x", "y"})), (std::vector<std::u16string>{u"x", u"y"}));
  EXPECT_EQ(tabField("a\tb\t\tc", 3), "");
  EXPECT_EQ(tabField("a\tb\t\tc", 4), "c");
  EXPECT_EQ(tabField("a", 2), "");

  struct Case {
    const char* name;
    bool plain;
  } names[] = {{"WebMail", true},   {"default.net", true}, {"Brazilian", true}, {"", false},
               {"a/b", false},      {"a\\b", false},       {"..", false},       {"x..y", false},
               {"tab\there", false}, {"ok-name_1", true}};
  for (const auto& c : names) EXPECT_EQ(isPlainName(c.name), c.plain) << c.name;
}

TEST(TokenFiles, LogLinesInTheLogFolder) {
  size_t mark = langtest::logMark();
  writeLog("first line");
  writeLog("second\r\nline");
  EXPECT_EQ(langtest::logSince(mark), (std::vector<std::string>{"first line", "second line"}));
  std::string log = langtest::read(langtest::home("logs/RozoViri.log"));
  EXPECT_NE(log.find("\tfirst line\r\n"), std::string::npos);
}

}  // namespace
}  // namespace zv::language
