// Applying translations: the command line's form run as the program over
// fixture trees, compared byte for byte, and the window's form driven by a
// base map, in this process with scripted answers.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/console/prompt_ui.h"
#include "testsupport/files.h"
#include "tools/language/language_apply.h"
#include "tools/language/language_text.h"
#include "tools/language/tests/language_test_support.h"

namespace zv::language {
namespace {

using langtest::appDir;
using langtest::read;
using langtest::write;

constexpr char kMark[] = "\xEF\xBB\xBF";

// The base content of WebMail default.net: pages of every kind and line
// end, a subfolder, a page that has its mark already, a read-only one and
// a file that is no page.
struct WebTree {
  explicit WebTree(const std::string& baseCode = "SYS") {
    root = langtest::webMailRoot();
    base = root + "/" + baseCode;
    write(base + "/Default.aspx", "<h1>[ZV_TXT-E]</h1>\r\n<p>[ZV_TXT-Z] [ZV_TXT-S]</p>\r\n<b>[ZV_TXT-EMPTY]</b>\r\n");
    write(base + "/lf.asp", "[ZV_TXT-E]\nsecond\n");
    write(base + "/cr.asp", "[ZV_TXT-E]\rsecond\r");
    write(base + "/marked.aspx", std::string(kMark) + "[ZV_TXT-GONE]x\r\n");
    write(base + "/readonly.asp", "[ZV_TXT-E]");
    ::chmod((base + "/readonly.asp").c_str(), 0444);
    write(base + "/notes.txt", "[ZV_TXT-E]\r\n");
    write(base + "/scripts/nav.js", "var t = \"[ZV_TXT-E]\";\r\n");
    write(base + "/sub/deeper/inner.ascx", "[ZV_TXT-Z]\r\n");
    write(base + "/sub/name.aspx.bak", "[ZV_TXT-E]");
  }
  std::string root, base;
};

void frenchTranslation(bool versionTwo = true) {
  write(appDir("WebMail-default.net-lang.txt"), langtest::ansiFile({"French\tfr", "English\ten", "Odd\t../up"}));
  write(appDir(versionTwo ? "WebMail-default.net-tokens-fr.map" : "WebMail-default.net-tokens.fr"),
        langtest::utf16File({"[ZV_TXT-E]\t\u00e9t\u00e9", "[ZV_TXT-Z]\t\u4e2d", "[ZV_TXT-S]\t\U0001F600",
                             "[ZV_TXT-EMPTY]\t<!EMPTY!>", "[ZV_TXT-GONE]\t", "Lookup Me\tTrouv\u00e9",
                             "[ZV_TXT-Q]\tQuoted"}));
}

TEST(CommandLineApply, PagesAreRewrittenInUtf8) {
  langtest::freshInstallation();
  WebTree tree;
  frenchTranslation();
  langtest::Run run = langtest::runTool({"WebMail", "default.net", "French"});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output, "");
  const std::string fr = tree.root + "/fr";
  EXPECT_EQ(read(fr + "/DEFAULT.ASPX"), std::string(kMark) +
                                            "<h1>\xC3\xA9t\xC3\xA9</h1>\r\n<p>\xE4\xB8\xAD \xED\xA0\xBD\xED\xB8\x80</p>\r\n"
                                            "<b><!EMPTY!></b>");
  EXPECT_FALSE(langtest::exists(fr + "/Default.aspx"));
  EXPECT_EQ(read(fr + "/LF.ASP"), std::string(kMark) + "\xC3\xA9t\xC3\xA9\nsecond\n");
  EXPECT_EQ(read(fr + "/CR.ASP"), std::string(kMark) + "\xC3\xA9t\xC3\xA9\r\nsecond");
  EXPECT_EQ(read(fr + "/MARKED.ASPX"), std::string(kMark) + "x");
  EXPECT_EQ(read(fr + "/READONLY.ASP"), std::string(kMark) + "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(read(fr + "/scripts/NAV.JS"), std::string(kMark) + "var t = \"\xC3\xA9t\xC3\xA9\";");
  EXPECT_EQ(read(fr + "/sub/deeper/INNER.ASCX"), std::string(kMark) + "\xE4\xB8\xAD");
  // What is no page is copied as it is.
  EXPECT_EQ(read(fr + "/notes.txt"), "[ZV_TXT-E]\r\n");
  EXPECT_EQ(read(fr + "/sub/name.aspx.bak"), "[ZV_TXT-E]");
  // The base content is untouched.
  EXPECT_EQ(read(tree.base + "/Default.aspx").substr(0, 14), "<h1>[ZV_TXT-E]");
  EXPECT_EQ(testsupport::ListBelow(tree.root + "/SYS").size(), testsupport::ListBelow(fr).size());

  // A second run copies the base content again over the folder.
  write(fr + "/extra.asp", "[ZV_TXT-Z]");
  run = langtest::runTool({"WebMail", "default.net", "French"});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(read(fr + "/EXTRA.ASP"), std::string(kMark) + "\xE4\xB8\xAD");
  EXPECT_EQ(read(fr + "/LF.ASP"), std::string(kMark) + "\xC3\xA9t\xC3\xA9\nsecond\n");
}

TEST(CommandLineApply, LinksAreNotFollowed) {
  langtest::freshInstallation();
  WebTree tree;
  frenchTranslation();
  const std::string outside = langtest::home("outside-" + std::to_string(::getpid()));
  write(outside + "/secret.asp", "[ZV_TXT-E]");
  ASSERT_EQ(::symlink(outside.c_str(), (tree.base + "/linked").c_str()), 0);
  ASSERT_EQ(::symlink((outside + "/secret.asp").c_str(), (tree.base + "/page-link.asp").c_str()), 0);
  ASSERT_EQ(langtest::runTool({"WebMail", "default.net", "French"}).exitCode, 0);
  EXPECT_FALSE(langtest::exists(tree.root + "/fr/linked"));
  EXPECT_FALSE(langtest::exists(tree.root + "/fr/page-link.asp"));
  // A link put into the language folder by hand is not walked into.
  ASSERT_EQ(::symlink(outside.c_str(), (tree.root + "/fr/by-hand").c_str()), 0);
  ASSERT_EQ(langtest::runTool({"WebMail", "default.net", "French"}).exitCode, 0);
  EXPECT_EQ(read(outside + "/secret.asp"), "[ZV_TXT-E]");
  EXPECT_FALSE(langtest::exists(outside + "/SECRET.ASP"));
  testsupport::RemoveTree(outside);
}

TEST(CommandLineApply, VersionOneNamesAndAMissingTranslation) {
  langtest::freshInstallation(1);
  WebTree tree("EN");
  frenchTranslation(false);
  langtest::Run run = langtest::runTool({"WebMail", "default.net", "French"});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(read(tree.root + "/fr/LF.ASP"), std::string(kMark) + "\xC3\xA9t\xC3\xA9\nsecond\n");

  // German has no translation: the copy stays as it came, names and bytes.
  write(appDir("WebMail-default.net-lang.txt"), langtest::ansiFile({"French\tfr", "German\tde"}));
  run = langtest::runTool({"WebMail", "default.net", "German"});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(testsupport::FilesBelow(tree.root + "/de").size(), testsupport::FilesBelow(tree.base).size());
  EXPECT_EQ(read(tree.root + "/de/Default.aspx"), read(tree.base + "/Default.aspx"));
  EXPECT_EQ(read(tree.root + "/de/lf.asp"), "[ZV_TXT-E]\nsecond\n");
}

TEST(CommandLineApply, RefusedWordsAndLanguages) {
  const std::string dir = langtest::freshInstallation(1);
  WebTree tree("EN");
  frenchTranslation(false);
  struct Case {
    std::vector<std::string> words;
    int exitCode;
    std::string message;
  } cases[] = {
      {{"WebMail", "default.net"}, 2, "Invalid arguments"},
      {{"WebMail", "", "default.net", "French"}, 2, "Invalid arguments"},
      {{"WebMail", "default.net", "Klingon"}, 1, "Unknown language: Klingon"},
      {{"WebMail", "default.net", "../fr"}, 1, "Invalid language: ../fr"},
      {{"Web/Mail", "default.net", "French"}, 1, "Invalid application: Web/Mail"},
      {{"WebMail", "..", "French"}, 1, "Invalid base: .."},
      {{"WebMail", "other.net", "French"}, 1, "No web content folder for WebMail other.net"},
      {{"WebMail", "default.net", "Odd"}, 1, "Invalid abbreviation of Odd: ../up"},
      // English's folder is the base language's own under version 1 names.
      {{"WebMail", "default.net", "English"}, 1, "The abbreviation of English names the base language's folder: en"},
  };
  const std::vector<std::string> before = testsupport::ListBelow(dir);
  for (const auto& c : cases) {
    langtest::Run run = langtest::runTool(c.words);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.message << ": " << run.output;
    EXPECT_EQ(run.output, std::string("ZVLangTranslator: ") + c.message + "\n");
  }
  // Nothing was copied or written anywhere.
  EXPECT_EQ(testsupport::ListBelow(dir), before);
  EXPECT_EQ(read(tree.base + "/lf.asp"), "[ZV_TXT-E]\nsecond\n");

  // Without its base language's folder there is nothing to apply.
  testsupport::RemoveTree(tree.base);
  langtest::Run run = langtest::runTool({"WebMail", "default.net", "French"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.output.find("No base language content in "), std::string::npos) << run.output;
}

TEST(CommandLineApply, TranslateTextReplacesInTurn) {
  Translation translation;
  auto add = [&](std::u16string token, std::u16string value) {
    translation.tokens.push_back(std::move(token));
    translation.values.push_back(std::move(value));
  };
  add(u"[A]", u"[B]");   // a replacement a later token finds again
  add(u"", u"never");    // an empty token changes nothing
  add(u"[B]", u"b\u00e9");
  add(u"long token that is absent", u"x");
  add(u"xy", u"");       // short tokens are looked for too
  PreparedTranslation prepared = prepareTranslation(translation);
  EXPECT_EQ(translateText("[A] [B] [Axy]xy", prepared), "b\xC3\xA9 b\xC3\xA9 [A]");
  // A token made of a value and the text after it.
  Translation joined;
  joined.tokens = {u"%", u"%%DONE"};
  joined.values = {u"%%", u"ok"};
  EXPECT_EQ(translateText("%DONE and %", prepareTranslation(joined)), "ok and %%");
}

// The window's form, with the answers its questions get.
struct WindowApply {
  std::vector<Json> run(const ApplyRequest& request, const std::vector<std::string>& answers) {
    zv::console::ScriptedUi ui;
    for (const std::string& answer : answers) ui.answer(Json::fromText(answer));
    applyTranslation(request, ui);
    return ui.takePrompts();
  }
};

std::string promptText(const Json& prompt) { return langtest::text(prompt, "text"); }

TEST(WindowApply, BaseMapLines) {
  langtest::freshInstallation();
  WebTree tree;
  frenchTranslation();
  write(tree.base + "/plain.asp", "a \"[ZV_TXT-Q]\" b [ZV_TXT-Q] c [ZV_TXT-NONE]|[ZV_TXT-EMPTY]|\r\n"
                                  "Plain Text, Lookup Me, one\r\ntwo.");
  write(tree.base + "/untouched.asp", "nothing to find\n");
  write(appDir("WebMail-default.net-tokens.map"),
        langtest::ansiFile({"\xFF\xFEscripts\\nav.js\t\t\t[ZV_TXT-E]\tSummer",  // only that page
                            "'\t\t\t[ZV_TXT-Q]\tcommented out",
                            "\t\"\t\"\t[ZV_TXT-Q]\tQ",            // prefix and suffix are part of the match
                            "\t|\t|\t[ZV_TXT-EMPTY]\tEnglish",    // <!EMPTY!>: nothing between them
                            "\t\t\t[ZV_TXT-NONE]\tNone",           // no translation: the token stays
                            "\t\t\tPlain Text\tFixed \xE9",         // a fixed value in every language
                            "\t\t\tLookup Me\t",                    // no value: looked up
                            "\t\t\tone{CRLF}two\tun{CRLF}deux",     // {CRLF} stands for a line break
                            "../notes.txt\t\t\t[ZV_TXT-E]\tx",      // refused: outside the folder
                            "notes.txt\t\t\t[ZV_TXT-E]\tx"}));      // a file that is no page
  size_t mark = langtest::logMark();
  std::vector<Json> prompts = WindowApply().run({"WebMail", "default.net", "French"}, {"ok"});
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(promptText(prompts[0]), "Translation File Applied to New Language Root");
  EXPECT_EQ(langtest::text(prompts[0], "title"), "ZVLangTranslator");
  const std::string fr = tree.root + "/fr";
  EXPECT_EQ(read(fr + "/scripts/NAV.JS"), std::string(kMark) + "var t = \"\xC3\xA9t\xC3\xA9\";");
  // [ZV_TXT-E] had no line for all pages: LF.ASP keeps its name and bytes.
  EXPECT_EQ(read(fr + "/lf.asp"), "[ZV_TXT-E]\nsecond\n");
  EXPECT_EQ(read(fr + "/PLAIN.ASP"), std::string(kMark) +
                                         "a \"Quoted\" b [ZV_TXT-Q] c [ZV_TXT-NONE]||\r\n"
                                         "Fixed \xC3\xA9, Trouv\xC3\xA9, un{CRLF}deux.");
  // No line of the map is found in it: its name and bytes stay.
  EXPECT_EQ(read(fr + "/Default.aspx"), read(tree.base + "/Default.aspx"));
  EXPECT_EQ(read(fr + "/untouched.asp"), "nothing to find\n");
  EXPECT_EQ(read(fr + "/NOTES.TXT"), std::string(kMark) + "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(langtest::logSince(mark), std::vector<std::string>{"Error - refused file in base map: ../notes.txt"});
}

TEST(WindowApply, BlankLineRewritesEveryPageAndOverwriteIsAsked) {
  langtest::freshInstallation();
  WebTree tree;
  frenchTranslation();
  write(appDir("WebMail-default.net-tokens.map"), langtest::ansiFile({""}));
  std::vector<Json> prompts = WindowApply().run({"WebMail", "default.net", "French"}, {"ok"});
  ASSERT_EQ(prompts.size(), 1u);
  const std::string fr = tree.root + "/fr";
  // Every page: the mark, CR LF line ends, its name in upper case; text unchanged.
  EXPECT_EQ(read(fr + "/LF.ASP"), std::string(kMark) + "[ZV_TXT-E]\nsecond\n");
  EXPECT_EQ(read(fr + "/CR.ASP"), std::string(kMark) + "[ZV_TXT-E]\r\nsecond");
  EXPECT_EQ(read(fr + "/MARKED.ASPX"), std::string(kMark) + "[ZV_TXT-GONE]x");
  EXPECT_EQ(read(fr + "/sub/deeper/INNER.ASCX"), std::string(kMark) + "[ZV_TXT-Z]");
  EXPECT_EQ(read(fr + "/notes.txt"), "[ZV_TXT-E]\r\n");
  EXPECT_EQ(testsupport::ModeOf(fr + "/READONLY.ASP") & 0200, 0200);

  // The folder exists now: No leaves it exactly as it is.
  write(fr + "/LF.ASP", "changed by hand");
  const auto before = testsupport::FilesBelow(fr);
  prompts = WindowApply().run({"WebMail", "default.net", "French"}, {"no"});
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(promptText(prompts[0]), "Web Content for this Language already exists, do you wish to overwrite it?");
  EXPECT_EQ(langtest::text(prompts[0], "buttons"), "yesno");
  EXPECT_EQ(langtest::text(prompts[0], "icon"), "question");
  EXPECT_EQ(testsupport::FilesBelow(fr), before);
  // Yes copies the base content again and applies.
  prompts = WindowApply().run({"WebMail", "default.net", "French"}, {"yes", "ok"});
  ASSERT_EQ(prompts.size(), 2u);
  EXPECT_EQ(read(fr + "/LF.ASP"), std::string(kMark) + "[ZV_TXT-E]\nsecond\n");
}

TEST(WindowApply, RefusalsAndAMissingBaseMap) {
  langtest::freshInstallation();
  WebTree tree;
  frenchTranslation();
  std::vector<Json> prompts = WindowApply().run({"WebMail", "default.net", "Klingon"}, {"ok"});
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(promptText(prompts[0]), "Unknown language: Klingon");
  EXPECT_EQ(langtest::text(prompts[0], "icon"), "error");
  EXPECT_FALSE(langtest::exists(tree.root + "/fr"));

  // No base map: the content is copied and nothing applied.
  prompts = WindowApply().run({"WebMail", "default.net", "French"}, {"ok"});
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(promptText(prompts[0]), "The base map WebMail-default.net-tokens.map could not be read; no token was replaced.");
  EXPECT_EQ(read(tree.root + "/fr/lf.asp"), "[ZV_TXT-E]\nsecond\n");
}

TEST(WindowApply, BatchMergeAlsoRewritesXml) {
  langtest::freshInstallation();
  WebTree tree;
  frenchTranslation();
  write(tree.base + "/strings.xml", "<s>[ZV_TXT-Z]</s>");
  EXPECT_FALSE(batchMergeLanguageTokens({"WebMail", "default.net", "French"}));
  EXPECT_EQ(read(tree.root + "/fr/STRINGS.XML"), std::string(kMark) + "<s>\xE4\xB8\xAD</s>");
  EXPECT_EQ(read(tree.root + "/fr/LF.ASP"), std::string(kMark) + "\xC3\xA9t\xC3\xA9\nsecond\n");
}

}  // namespace
}  // namespace zv::language
