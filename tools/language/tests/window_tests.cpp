// The main window and its dialogs as the window front drives them: the
// requests and replies of --ui=script, in this process, and the program
// itself once.
#include <gtest/gtest.h>

#include "testsupport/files.h"
#include "tools/language/tests/language_test_support.h"

namespace {

using langtest::appDir;
using langtest::read;
using langtest::utf16File;
using langtest::Window;
using langtest::write;
using Lines = std::vector<std::string>;

// WebAdmin and default.net are the first entries of their lists, so a window that has just opened
// reads this map without any selection being made.
const std::string kAdminMap = "WebAdmin-default.net-tokens.map";

// No language list exists when the window opens. The test follows what opening must then do:
// select index 0 in each list, write the default languages to disk and show the first token's
// translation.
TEST(MainWindow, OpensWithTheFirstOfEachListAndWritesTheDefaultLanguages) {
  langtest::freshInstallation();
  // Five TAB-separated fields: three empty, then the token, then the English value. B stands
  // before A so that the sorting of the list shows.
  write(appDir(kAdminMap), langtest::ansiFile({"\t\t\t[ZV_TXT-B]\tBee", "\t\t\t[ZV_TXT-A]\tAy"}));
  // The abbreviation zh has to match the first default language, Chinese, because that is the
  // language selected on opening.
  write(appDir("WebAdmin-default.net-tokens-zh.map"), utf16File({"[ZV_TXT-A]\t\u4e2d\u6587"}));
  Window window;
  window.send(R"({"do":"window"})");
  EXPECT_EQ(langtest::text(window.last(), "form.title"), "Zelvane Language Translation Tool");
  EXPECT_EQ(window.items("lstApplication"), (Lines{"WebAdmin", "WebMail"}));
  EXPECT_EQ(window.control("lstApplication"), "WebAdmin");
  EXPECT_EQ(window.items("lstBases"), (Lines{"default.net", "enterprise.net"}));
  EXPECT_EQ(window.control("lstBases"), "default.net");
  EXPECT_EQ(window.control("lstLanguages"), "Chinese");
  // Each entry is the token, a colon with a blank, and the value. Entry 0 is A although its line
  // comes second in the map, so the index counts sorted entries, not file lines.
  EXPECT_EQ(window.items("lbxTokens"), (Lines{"[ZV_TXT-A]: Ay", "[ZV_TXT-B]: Bee"}));
  EXPECT_EQ(window.control("lbxTokens", "selected"), "0");
  EXPECT_EQ(window.control("lvwTokenDetails", "rows"),
            R"([{"key":"[ZV_TXT-A]","cells":["[ZV_TXT-A]","Ay"],"checked":false}])");
  EXPECT_EQ(window.control("txtTranslation"), "\u4e2d\u6587");
  // The whole file is compared, so the order, the TABs and the last CR LF count too. The order is
  // not strictly alphabetical: Brazilian Portuguese follows Portuguese.
  EXPECT_EQ(read(appDir("WebAdmin-default.net-lang.txt")),
            "Chinese\tzh\r\nDanish\tdk\r\nEnglish\ten\r\nFrench\tfr\r\nGerman\tde\r\nItalian\tit\r\n"
            "Japanese\tja\r\nKorean\tko\r\nPolish\tpl\r\nPortuguese\tpt\r\nBrazilian Portuguese\tpt-BR\r\n"
            "Spanish\tes\r\nSwedish\tsw\r\n");
  EXPECT_EQ(window.items("lstLanguages").size(), 13u);

  // A list with a blank line lists an empty entry; another application
  // keeps the languages shown and reloads the tokens.
  write(appDir("WebMail-default.net-tokens.map"), langtest::ansiFile({"\t\t\t[ZV_TXT-M]\tMail"}));
  // This list exists before the base is chosen, so its three lines are shown as they are instead
  // of the thirteen defaults.
  write(appDir("WebAdmin-enterprise.net-lang.txt"), langtest::ansiFile({"German\tde", "", "French\tfr"}));
  window.send(R"({"do":"set","control":"lstBases","value":"enterprise.net"})");
  EXPECT_EQ(window.items("lstLanguages"), (Lines{"German", "", "French"}));
  // The entries still come from the WebAdmin list for enterprise.net. Choosing an application
  // reloads tokens but not languages; choosing a base does both.
  window.send(R"({"do":"set","control":"lstApplication","value":"WebMail"})");
  EXPECT_EQ(window.items("lstLanguages"), (Lines{"German", "", "French"}));
  EXPECT_EQ(window.items("lbxTokens"), Lines{});  // WebMail has no map for enterprise.net
  window.send(R"({"do":"set","control":"lstBases","value":"default.net"})");
  EXPECT_EQ(window.items("lbxTokens"), Lines{"[ZV_TXT-M]: Mail"});
  // Choosing the base reads the list for WebMail and default.net, which did not exist, so the
  // defaults are written for this pair as well.
  EXPECT_TRUE(langtest::exists(appDir("WebMail-default.net-lang.txt")));
}

// Tokens pass through three stages here: which map lines become entries, how an entry is split for
// the details, and which key looks up the translation.
TEST(MainWindow, TokenListRules) {
  langtest::freshInstallation();
  write(appDir("WebAdmin-default.net-lang.txt"), langtest::ansiFile({"French\tfr", "German\tde"}));
  // Nine lines give six entries: the plain text with a value and the line without a token drop
  // out, and the two bare B lines become one. The two equal A lines both stay, because they have a
  // value.
  write(appDir(kAdminMap), langtest::ansiFile({
                               "\t\t\tplain text\tvalue",        // a value without [ZV_: not listed
                               "\t\t\t[ZV_TXT-B]\t",             // no value: the bare token, once
                               "x.asp\t\t\t[ZV_TXT-B]\t",
                               "\t\t\t[ZV_TXT-A]\tHello",        // the same token and value twice: twice
                               "\t\t\t[ZV_TXT-A]\tHello",
                               "\t\t\t[ZV_TXT-C]\tTime: 10:30",  // a colon in the value
                               "'\t\t\t[ZV_TXT-D]\tQuoted",      // no comments for the window
                               "\t\t\t\tno token",               // no token: skipped
                               "\t\t\tbare text\t",
                           }));
  write(appDir("WebAdmin-default.net-tokens-de.map"), utf16File({"[ZV_TXT-C]\tZeit", "[ZV_TXT-B]\tBe"}));
  Window window;
  window.send(R"({"do":"window"})");
  // The bracket sorts before lower-case letters, so the bare text comes last. The line that starts
  // with an apostrophe is listed like the others, since its token is still in the fourth field.
  EXPECT_EQ(window.items("lbxTokens"), (Lines{"[ZV_TXT-A]: Hello", "[ZV_TXT-A]: Hello", "[ZV_TXT-B]",
                                              "[ZV_TXT-C]: Time: 10:30", "[ZV_TXT-D]: Quoted", "bare text"}));
  window.send(R"({"do":"set","control":"lbxTokens","value":"[ZV_TXT-C]: Time: 10:30"})");
  // The value is Time: 10:30, and the cell shows just the part before the value's own colon. The
  // list entry keeps the full value.
  EXPECT_EQ(window.control("lvwTokenDetails", "rows.0.cells"), R"(["[ZV_TXT-C]","Time"])");
  EXPECT_EQ(window.control("txtTranslation"), "");  // French has no file
  // Another language selects the first token again and shows its value there.
  window.send(R"({"do":"set","control":"lstLanguages","value":"German"})");
  // Changing the language moves the selection from C back to entry 0, which is why C has to be
  // selected again before its German value can be checked.
  EXPECT_EQ(window.control("lbxTokens", "selected"), "0");
  window.send(R"({"do":"set","control":"lbxTokens","value":"[ZV_TXT-C]: Time: 10:30"})");
  // The key is the entry up to its closing bracket, so [ZV_TXT-C]: Time: 10:30 is looked up as
  // [ZV_TXT-C] and the colons in the value do no harm.
  EXPECT_EQ(window.control("txtTranslation"), "Zeit");
  window.send(R"({"do":"set","control":"lbxTokens","value":"[ZV_TXT-B]"})");
  // A bare entry still fills two cells, the second one empty.
  EXPECT_EQ(window.control("lvwTokenDetails", "rows.0.cells"), R"(["[ZV_TXT-B]",""])");
  EXPECT_EQ(window.control("txtTranslation"), "Be");
}

// One window is used throughout, and each step relies on the selection and the file left by the
// step before.
TEST(MainWindow, UpdateFile) {
  langtest::freshInstallation();
  write(appDir("WebAdmin-default.net-lang.txt"), langtest::ansiFile({"French\tfr"}));
  write(appDir(kAdminMap), langtest::ansiFile({"\t\t\t[ZV_TXT-A]\tHello", "\t\t\t[ZV_TXT-B]\t"}));
  // French is the sole language in the list, so it is selected on opening and this is the file
  // that the button writes.
  const std::string french = appDir("WebAdmin-default.net-tokens-fr.map");
  Window window;
  window.send(R"({"do":"window"})");
  // The file absent: made with one line, under the key without the value.
  window.send(R"({"do":"set","control":"txtTranslation","value":"Bonjour \u00e0 \ud83d\ude00"})");
  // No token has been chosen yet, so the update goes to entry 0, [ZV_TXT-A].
  window.send(R"({"do":"press","control":"cmdUpdate"})");
  EXPECT_EQ(langtest::text(window.last(), "prompts"), "[]");
  // The request carries the last character as the JSON surrogate pair d83d de00. It must arrive as
  // the single character U+1F600 and be stored in UTF-16 without loss.
  EXPECT_EQ(read(french), utf16File({"[ZV_TXT-A]\tBonjour \u00e0 \U0001F600"}));
  // The key absent: appended; a bare entry is its own key.
  window.send(R"({"do":"set","control":"lbxTokens","value":"[ZV_TXT-B]"})");
  window.send(R"({"do":"set","control":"txtTranslation","value":"Bee"})");
  window.send(R"({"do":"press","control":"cmdUpdate"})");
  EXPECT_EQ(read(french), utf16File({"[ZV_TXT-A]\tBonjour \u00e0 \U0001F600", "[ZV_TXT-B]\tBee"}));
  // The key on two lines: both rewritten.
  write(french, utf16File({"[ZV_TXT-B]\tone", "[ZV_TXT-A]\tx", "[ZV_TXT-B] \ttwo"}));
  // B is still selected from the step before. Replacing the file on disk does not change the
  // selection.
  window.send(R"({"do":"set","control":"txtTranslation","value":"Abeille"})");
  window.send(R"({"do":"press","control":"cmdUpdate"})");
  // Blanks after the key are ignored when lines are matched but kept when they are written, so the
  // third line still has its blank before the TAB. The line between them keeps its place and
  // value.
  EXPECT_EQ(read(french), utf16File({"[ZV_TXT-B]\tAbeille", "[ZV_TXT-A]\tx", "[ZV_TXT-B] \tAbeille"}));
  // A line break is refused with a box and changes nothing.
  window.send(R"({"do":"set","control":"txtTranslation","value":"two\r\nlines"})");
  // The answers are used up in the order in which boxes and dialogs appear; here there is one box.
  window.send(R"({"do":"press","control":"cmdUpdate","answers":["ok"]})");
  EXPECT_EQ(langtest::text(window.last(), "prompts.0.text"),
            "A translated value cannot hold a line break; the translation file was not changed.");
  EXPECT_EQ(read(french), utf16File({"[ZV_TXT-B]\tAbeille", "[ZV_TXT-A]\tx", "[ZV_TXT-B] \tAbeille"}));
  // Selecting the entry again reads the value back.
  window.send(R"({"do":"set","control":"lbxTokens","value":"[ZV_TXT-A]: Hello"})");
  window.send(R"({"do":"set","control":"lbxTokens","value":"[ZV_TXT-B]"})");
  // The box still held the refused text. Going to A and back replaces it with the value in the
  // file, taken from the first line with this key.
  EXPECT_EQ(window.control("txtTranslation"), "Abeille");
}

// The map is carried from step to step, so a changed step also changes the expected text of the
// later ones.
TEST(MainWindow, AddAndRemoveTokens) {
  langtest::freshInstallation();
  write(appDir("WebAdmin-default.net-lang.txt"), langtest::ansiFile({"French\tfr"}));
  const std::string map = appDir(kAdminMap);
  write(map, "'comment line\r\n\t\t\t[ZV_TXT-A]\tAy");  // no line end at its end
  Window window;
  window.send(R"({"do":"window"})");

  // With no answers given, the dialog stays open and the reply describes it under pending. A later
  // answer request then completes it.
  window.send(R"({"do":"press","control":"cmdAddToken"})");
  EXPECT_EQ(langtest::text(window.last(), "pending.form.title"), "Add New Token");
  EXPECT_EQ(window.dialogControl("cmdAction", "label"), "Add");
  window.send(R"({"do":"answer","answer":{"set":{"txtTokenName":"HELLO","txtTokenValue":"Hello world"},"press":"cmdAction"}})");
  // The map had no final line end, so one is put in before the new line; otherwise the token would
  // run on behind Ay. The typed name HELLO is stored as [ZV_TXT-HELLO], in the fourth field.
  EXPECT_EQ(read(map), "'comment line\r\n\t\t\t[ZV_TXT-A]\tAy\r\n\t\t\t[ZV_TXT-HELLO]\tHello world\r\n");
  EXPECT_EQ(window.items("lbxTokens"), (Lines{"[ZV_TXT-A]: Ay", "[ZV_TXT-HELLO]: Hello world"}));
  // Cancel adds nothing; nor does a name with a TAB, which keeps the dialog open.
  window.send(R"({"do":"press","control":"cmdAddToken","answers":["cancel"]})");
  // The first answer goes to the dialog and the second to the message box, so the box is
  // prompts.1. The \t is a JSON escape and reaches the program as a real TAB.
  window.send(R"({"do":"press","control":"cmdAddToken","answers":[{"set":{"txtTokenName":"A\tB"},"press":"cmdAction"},"ok"]})");
  EXPECT_EQ(langtest::text(window.last(), "prompts.1.text"),
            "A token name or English value cannot hold a TAB or a line break.");
  EXPECT_EQ(langtest::text(window.last(), "pending.form.title"), "Add New Token");
  // The dialog is still pending after the refusal and has to be closed before the next button is
  // pressed.
  window.send(R"({"do":"answer","answer":"cancel"})");
  EXPECT_EQ(read(map), "'comment line\r\n\t\t\t[ZV_TXT-A]\tAy\r\n\t\t\t[ZV_TXT-HELLO]\tHello world\r\n");

  // Translations beside the map: two of version 2 (one whose first line has
  // a stray mark before the token) and one of version 1, which stays.
  const std::string fr = appDir("WebAdmin-default.net-tokens-fr.map");
  const std::string de = appDir("WebAdmin-default.net-tokens-de.map");
  const std::string old = appDir("WebAdmin-default.net-tokens.fr");
  const std::string mail = appDir("WebMail-default.net-tokens-fr.map");
  // The blank line in the middle shows whether a removal leaves unrelated lines alone.
  write(fr, utf16File({"[ZV_TXT-HELLO]\tBonjour", "", "[ZV_TXT-A]\tA"}));
  write(de, utf16File({"\ufeff[ZV_TXT-HELLO]\tHallo", "[ZV_TXT-A]\tA"}));
  write(old, utf16File({"[ZV_TXT-HELLO]\tBonjour"}));
  // Same base and language but another application: a removal for WebAdmin must not reach this
  // file.
  write(mail, utf16File({"[ZV_TXT-HELLO]\tBonjour"}));

  // No: only the base map; the dialog shows the entry read-only.
  window.send(R"({"do":"set","control":"lbxTokens","value":"[ZV_TXT-HELLO]: Hello world"})");
  // A second copy of the line is added behind the window's back. The list still shows one entry,
  // yet the removal has to take out both lines.
  write(map, read(map) + "\t\t\t[ZV_TXT-HELLO]\tHello world\r\n");
  window.send(R"({"do":"press","control":"cmdRemoveToken"})");
  EXPECT_EQ(langtest::text(window.last(), "pending.form.title"), "Remove Token");
  EXPECT_EQ(window.dialogControl("txtTokenName"), "[ZV_TXT-HELLO]");
  EXPECT_EQ(window.dialogControl("txtTokenValue"), "Hello world");
  EXPECT_EQ(window.dialogControl("txtTokenName", "locked"), "true");
  EXPECT_EQ(window.dialogControl("cmdAction", "label"), "Remove");
  // The answer closes the pending dialog, and the answers list serves the question that follows
  // it.
  window.send(R"({"do":"answer","answer":{"press":"cmdAction"},"answers":["cancel"]})");
  EXPECT_EQ(langtest::text(window.last(), "prompts.1.text"), "Also remove this token from all translated language files?");
  EXPECT_EQ(langtest::text(window.last(), "prompts.1.title"), "Confirm Removal");
  // The three buttons differ in reach: Cancel changes nothing, No changes the base map alone, Yes
  // changes the translations too.
  EXPECT_EQ(langtest::text(window.last(), "prompts.1.buttons"), "yesnocancel");
  EXPECT_EQ(read(map), "'comment line\r\n\t\t\t[ZV_TXT-A]\tAy\r\n\t\t\t[ZV_TXT-HELLO]\tHello world\r\n"
                       "\t\t\t[ZV_TXT-HELLO]\tHello world\r\n");  // Cancel: nothing
  window.send(R"({"do":"set","control":"lbxTokens","value":"[ZV_TXT-HELLO]: Hello world"})");
  window.send(R"({"do":"press","control":"cmdRemoveToken","answers":[{"press":"cmdAction"},"no"]})");
  // Both copies are gone after one removal, while the comment line and the other token are kept
  // byte for byte.
  EXPECT_EQ(read(map), "'comment line\r\n\t\t\t[ZV_TXT-A]\tAy\r\n");
  EXPECT_EQ(read(fr), utf16File({"[ZV_TXT-HELLO]\tBonjour", "", "[ZV_TXT-A]\tA"}));
  EXPECT_EQ(window.items("lbxTokens"), Lines{"[ZV_TXT-A]: Ay"});

  // Yes: the map and every version 2 translation of the application base.
  write(map, read(map) + "\t\t\t[ZV_TXT-HELLO]\tHello world\r\n");
  window.send(R"({"do":"press","control":"cmdAddToken","answers":["cancel"]})");  // reloads the list
  window.send(R"({"do":"set","control":"lbxTokens","value":"[ZV_TXT-HELLO]: Hello world"})");
  window.send(R"({"do":"press","control":"cmdRemoveToken","answers":[{"press":"cmdAction"},"yes"]})");
  EXPECT_EQ(read(map), "'comment line\r\n\t\t\t[ZV_TXT-A]\tAy\r\n");
  // Just the token's own line goes. The blank line moves up to the start and is kept.
  EXPECT_EQ(read(fr), utf16File({"", "[ZV_TXT-A]\tA"}));
  // The line matched despite the mark before its token, and the mark went with it.
  EXPECT_EQ(read(de), utf16File({"[ZV_TXT-A]\tA"}));
  EXPECT_EQ(read(old), utf16File({"[ZV_TXT-HELLO]\tBonjour"}));
  EXPECT_EQ(read(mail), utf16File({"[ZV_TXT-HELLO]\tBonjour"}));
  // A removal must leave no file behind whose name is that of the map or translation with a D
  // added.
  EXPECT_FALSE(langtest::exists(map + "D"));
  EXPECT_FALSE(langtest::exists(fr + "D"));

  // A bare token: the whole entry is the name, the value empty.
  write(map, read(map) + "\t\t\t[ZV_TXT-BARE]\t\r\n");
  // The map was changed on disk, so the list has to be reloaded before the new entry can be
  // selected; the cancelled dialog does that.
  window.send(R"({"do":"press","control":"cmdAddToken","answers":["cancel"]})");
  window.send(R"({"do":"set","control":"lbxTokens","value":"[ZV_TXT-BARE]"})");
  window.send(R"({"do":"press","control":"cmdRemoveToken"})");
  EXPECT_EQ(window.dialogControl("txtTokenName"), "[ZV_TXT-BARE]");
  EXPECT_EQ(window.dialogControl("txtTokenValue"), "");
  window.send(R"({"do":"answer","answer":{"press":"cmdAction"},"answers":["no"]})");
  EXPECT_EQ(read(map), "'comment line\r\n\t\t\t[ZV_TXT-A]\tAy\r\n");
}

TEST(MainWindow, AddLanguage) {
  langtest::freshInstallation();
  const std::string list = appDir("WebAdmin-default.net-lang.txt");
  write(list, langtest::ansiFile({"French\tfr", "German\tde"}));
  Window window;
  window.send(R"({"do":"window"})");
  // The texts are pasted into the JSON unescaped, so a backslash pair in a C++ argument becomes a
  // JSON escape, and a quote would break the request. The final ok answers an error box and is
  // left over when none appears.
  auto add = [&](const std::string& name, const std::string& abbreviation) {
    window.send(R"({"do":"press","control":"cmdAddLanguage","answers":[{"set":{"txtLanguage":")" + name +
                R"(","txtAbbrev":")" + abbreviation + R"("},"press":"cmdOK"},"ok"]})");
  };
  // The abbreviation is new, so the refusal can come from the name alone: french equals French
  // without regard to case.
  add("french", "XX");
  EXPECT_EQ(langtest::text(window.last(), "prompts.1.text"), "That language name already exists and cannot be added.");
  EXPECT_EQ(langtest::text(window.last(), "prompts.1.title"), "Error");
  EXPECT_EQ(langtest::text(window.last(), "prompts.1.icon"), "error");
  // The reverse case: the name is new, and FR collides with fr.
  add("Frisian", "FR");
  EXPECT_EQ(langtest::text(window.last(), "prompts.1.text"),
            "That language abbreviation already exists and cannot be added.");
  EXPECT_EQ(read(list), langtest::ansiFile({"French\tfr", "German\tde"}));
  // An empty name is not taken; Cancel neither.
  add("", "xx");
  window.send(R"({"do":"press","control":"cmdAddLanguage","answers":["cancel"]})");
  EXPECT_EQ(read(list), langtest::ansiFile({"French\tfr", "German\tde"}));

  // What would break the list's lines or name folders elsewhere.
  add("Tab\\tName", "tn");
  EXPECT_EQ(langtest::text(window.last(), "prompts.1.title"), "Error");
  // The abbreviation becomes part of file names and the name of the language's folder, so a
  // separator in it would lead out of the intended folder.
  add("Escape", "../up");
  EXPECT_NE(langtest::text(window.last(), "prompts.1.text").find("nor an abbreviation a separator"), std::string::npos);
  EXPECT_EQ(read(list), langtest::ansiFile({"French\tfr", "German\tde"}));

  add("Klingon", "tlh");
  // The dialog itself is prompts.0, so a missing prompts.1 means that no error box followed.
  EXPECT_EQ(langtest::text(window.last(), "prompts.1"), "<missing>");
  EXPECT_EQ(read(list), langtest::ansiFile({"French\tfr", "German\tde", "Klingon\ttlh"}));
  // The new language is shown at once, without opening the window again.
  EXPECT_EQ(window.items("lstLanguages"), (Lines{"French", "German", "Klingon"}));
  // An empty abbreviation meets the empty field of a blank line.
  write(list, langtest::ansiFile({"French\tfr", ""}));
  add("Vulcan", "");
  EXPECT_EQ(langtest::text(window.last(), "prompts.1.text"),
            "That language abbreviation already exists and cannot be added.");
}

TEST(MainWindow, ApplyAsksBeforeOverwriting) {
  langtest::freshInstallation();
  const std::string root = appDir("DARUreDezor/default/lang");
  // SYS holds the pages with tokens. Applying a language writes the translated pages to a sibling
  // folder named after the abbreviation, here fr.
  write(root + "/SYS/page.asp", "[ZV_TXT-A]\r\n");
  write(appDir("WebAdmin-default.net-lang.txt"), langtest::ansiFile({"French\tfr"}));
  write(appDir(kAdminMap), langtest::ansiFile({"\t\t\t[ZV_TXT-A]\tAy"}));
  write(appDir("WebAdmin-default.net-tokens-fr.map"), utf16File({"[ZV_TXT-A]\tA\u00ef"}));
  Window window;
  window.send(R"({"do":"window"})");
  // There is no fr folder yet, so no question is asked and the one answer goes to the closing
  // message.
  window.send(R"({"do":"press","control":"cmdApply","answers":["ok"]})");
  EXPECT_EQ(langtest::text(window.last(), "prompts.0.text"), "Translation File Applied to New Language Root");
  // The page starts with the UTF-8 byte order mark, and U+00EF becomes C3 AF. The file name is
  // upper-cased. The literal is split because an A right after \xBF would be read as a further hex
  // digit.
  EXPECT_EQ(read(root + "/fr/PAGE.ASP"), "\xEF\xBB\xBF" "A\xC3\xAF");

  // Contents that no translation could produce, so the next reads show clearly whether the page
  // was overwritten.
  write(root + "/fr/PAGE.ASP", "mine");
  window.send(R"({"do":"press","control":"cmdApply","answers":["no"]})");
  EXPECT_EQ(langtest::text(window.last(), "prompts.0.text"),
            "Web Content for this Language already exists, do you wish to overwrite it?");
  // After No, the closing message must not appear either.
  EXPECT_EQ(langtest::text(window.last(), "prompts.1"), "<missing>");
  EXPECT_EQ(read(root + "/fr/PAGE.ASP"), "mine");
  // The question now comes first, so the closing message moves to prompts.1 and needs its own
  // answer.
  window.send(R"({"do":"press","control":"cmdApply","answers":["yes","ok"]})");
  EXPECT_EQ(langtest::text(window.last(), "prompts.1.text"), "Translation File Applied to New Language Root");
  EXPECT_EQ(read(root + "/fr/PAGE.ASP"), "\xEF\xBB\xBF" "A\xC3\xAF");
}

TEST(MainWindow, TheProgramThroughTheScriptFront) {
  langtest::freshInstallation();
  // The second argument is the program's input, one JSON request per line; pressing Quit ends the
  // session.
  langtest::Run run = langtest::runTool({"--ui=script"}, "{\"do\":\"window\"}\n{\"do\":\"press\",\"control\":\"Quit\"}\n");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("\"title\":\"Zelvane Language Translation Tool\""), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("\"closed\":true"), std::string::npos) << run.output;
  // The program runs as a process of its own, and the list it wrote shows that it used the same
  // application directory as the test.
  EXPECT_TRUE(langtest::exists(appDir("WebAdmin-default.net-lang.txt")));
  // An unknown front name ends the program with exit code 2.
  EXPECT_EQ(langtest::runTool({"--ui=nothing"}).exitCode, 2);
}

}  // namespace
