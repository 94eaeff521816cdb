// The console's checks and text routines as tables: the validators on both
// sides of every boundary (lengths, first and last characters, each
// character class, the place and count of "@"), the connector address
// texts, the delimited fields and the small utilities.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "admin/console/address_text.h"
#include "admin/console/console_utilities.h"
#include "admin/console/tests/console_test_home.h"
#include "admin/console/validation.h"
#include "testsupport/files.h"

namespace consoletest {
namespace {

using namespace zv::console;

// Runs rows of input and expected result through the console's validators and text routines. The
// yes-or-no validators mostly share Case, while the other tables declare row types of their own.
// Rows are checked with EXPECT macros that print the input, so one bad row is reported and the
// rest still run. The tests share no state, and the two that need files each work in a folder of
// their own under home().
struct Case {
  std::string text;
  bool accepted;
};

std::string repeat(char c, size_t n) { return std::string(n, c); }

// The rows pin a rule about characters and total length, not about DNS. Letters, digits, hyphens
// and full stops pass, up to 67 characters in all, and neither end may be a hyphen or a full stop.
// A single "a" is both first and last character and passes, while "-" fails for the same reason.
// Empty text passes, so a caller that needs a name has to test for that separately.
TEST(Validation, DomainNames) {
  const Case cases[] = {
      {"", true},
      {"example.com", true},
      {"Mail-1.Example.COM", true},
      {"localhost", true},             // no full stop needed
      {"a..b", true},                  // nor are labels looked at
      {repeat('a', 64) + ".com", false},  // 68
      {repeat('a', 63) + ".com", true},   // 67
      {repeat('a', 67), true},
      {repeat('a', 68), false},
      {"-example.com", false},
      {"example.com-", false},
      {".example.com", false},
      {"example.com.", false},
      {"a", true},
      {"-", false},
      {".", false},
      {"exa_mple.com", false},  // the underscore is a name character, not a domain one
      {"exa mple.com", false},
      {"exa@mple.com", false},
      {"ex\xC3\xA4mple.com", false},
      {"example.com\n", false},
  };
  // The quotes around the text keep an empty row or a trailing line break visible in the failure
  // output.
  for (const Case& c : cases) EXPECT_EQ(IsValidDomainName(c.text), c.accepted) << "\"" << c.text << "\"";
}

// The two rules differ in both directions, so neither can stand in for the other. A second "@",
// nothing after the "@" or a "%" passes only the syntax check, while "!", "*", "|" and the
// backquote pass only IsValidEmailAddress. Rows where the two columns differ are the ones that
// catch a merge of the two functions.
TEST(Validation, TheTwoAddressRulesSideBySide) {
  struct Pair {
    std::string address;
    bool valid;   // IsValidEmailAddress
    bool syntax;  // CheckEmailAddressSyntax
  };
  const Pair cases[] = {
      {"john.smith@example.com", true, true},
      {"", false, false},
      {"john", false, false},          // no "@"
      {"@example.com", false, false},  // "@" first
      {"j@example.com", true, true},   // "@" second is the first place allowed
      {"john@example.com.", false, false},
      {"john@example.com ", false, false},
      {"jo hn@example.com", false, false},
      {"john@@example.com", false, true},
      {"john@exa@mple.com", false, true},
      {"john@", false, true},
      {"jo%hn@example.com", false, true},
      {"jo!hn@example.com", true, false},
      {"jo*hn@example.com", true, false},
      {"jo|hn@example.com", true, false},
      {"jo`hn@example.com", true, false},
      {"a.b-c_d+e=f?g#h$i&j'k/l^m{n}o~p@example.com", true, true},
      {"john@example", true, true},  // no test of the parts around "@"
      {".john@.example", true, true},
      {"jo\"hn@example.com", false, false},
      {"jo(hn@example.com", false, false},
      {"jo)hn@example.com", false, false},
      {"jo,hn@example.com", false, false},
      {"jo:hn@example.com", false, false},
      {"jo;hn@example.com", false, false},
      {"jo<hn@example.com", false, false},
      {"jo>hn@example.com", false, false},
      {"jo[hn@example.com", false, false},
      {"jo]hn@example.com", false, false},
      {"jo\\hn@example.com", false, false},
      {"jo\thn@example.com", false, false},
      {"j\xC3\xBCrgen@example.com", false, false},
      {"j\xFCrgen@example.com", false, false},
  };
  for (const Pair& c : cases) {
    EXPECT_EQ(IsValidEmailAddress(c.address), c.valid) << "\"" << c.address << "\"";
    EXPECT_EQ(CheckEmailAddressSyntax(c.address), c.syntax) << "\"" << c.address << "\"";
  }
  // Every character of the address set on its own in the local part, and
  // the codes just outside the syntax rule's ranges.
  for (char c : kEmailAddressCharacters) {
    // Another "@" would make "a@@b", which IsValidEmailAddress refuses for its second "@" whatever
    // the character set says. The full stop in a local part is covered by the table above.
    if (c == '@' || c == '.') continue;
    EXPECT_TRUE(IsValidEmailAddress(std::string("a") + c + "@b")) << c;
  }
  for (int code : {34, 91, 92, 93, 127}) {
    std::string address = std::string("a") + static_cast<char>(code) + "@b";
    EXPECT_FALSE(CheckEmailAddressSyntax(address)) << code;
  }
  // These are the accepted neighbours of the codes refused above: 90 and 94 enclose 91 to 93, 35
  // follows 34, and 126 precedes 127. A range that is off by one fails in one of the two loops.
  for (int code : {35, 90, 94, 126}) {
    std::string address = std::string("a") + static_cast<char>(code) + "@b";
    EXPECT_TRUE(CheckEmailAddressSyntax(address)) << code;
  }
}

// Both rules accept letters, digits, hyphens, underscores and full stops, and both let empty text
// pass. They part at the ends: ".hidden" is a good name, but a mailbox name may not begin or end
// with a full stop. Hyphens and underscores may stand at either end in both.
TEST(Validation, NamesAndMailboxNames) {
  const Case nameCases[] = {
      {"", true},          {"sales", true},       {"Sales-Team_2.x", true}, {"-x_", true},
      {".hidden", true},   {"sales team", false}, {"sales@x", false},       {"sales/x", false},
      {"sales\\x", false}, {"s\xC3\xA4les", false},
  };
  for (const Case& c : nameCases) EXPECT_EQ(HasOnlyNameCharacters(c.text), c.accepted) << "\"" << c.text << "\"";
  const Case mailboxCases[] = {
      {"", true},           {"john.smith", true}, {"john-smith", true}, {"john_smith", true},
      {"-john_", true},     {"_", true},          {".john", false},     {"john.", false},
      {".", false},         {"..", false},        {"john smith", false}, {"john/smith", false},
      {"john@smith", false}, {"exa_mple.com", true},
  };
  for (const Case& c : mailboxCases) EXPECT_EQ(IsValidMailboxName(c.text), c.accepted) << "\"" << c.text << "\"";
}

TEST(Validation, FolderExistsAndRandomPasswords) {
  const std::string folder = testsupport::FreshFolder(home() + "/folder-exists");
  // The file gives FolderExists a path that exists but is no folder, which a plain test for
  // existence would wrongly accept.
  testsupport::WriteBytes(folder + "/file.txt", "x");
  EXPECT_TRUE(FolderExists(folder));
  EXPECT_FALSE(FolderExists(folder + "/file.txt"));
  EXPECT_FALSE(FolderExists(folder + "/missing"));
  EXPECT_FALSE(FolderExists(""));

  std::set<std::string> seen;
  bool digits = false, letters = false;
  for (int i = 0; i < 200; ++i) {
    std::string password = CreateRandomPassword();
    // ASSERT leaves the test at the first bad password, so a broken generator does not repeat the
    // same failure 200 times.
    ASSERT_EQ(password.size(), 8u);
    for (char c : password) {
      ASSERT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) << password;
      digits = digits || (c >= '0' && c <= '9');
      letters = letters || (c >= 'a' && c <= 'z');
    }
    seen.insert(password);
  }
  // The flags gather over 200 passwords of 8 characters, 1600 in all, so a generator that draws on
  // only one of the two classes is caught without asking for both in every password.
  EXPECT_TRUE(digits && letters);
  // The set drops repeats, so at least 196 of the 200 passwords must differ. A generator that
  // starts again from the same seed on each call would leave far fewer.
  EXPECT_GT(seen.size(), 195u);
}

TEST(AddressText, ConnectorAddresses) {
  struct Row {
    std::string text, smtp, stripped, targetName, sfTarget, connector;
  };
  const Row rows[] = {
      {"[SMTP:john@example.com]", "john@example.com", "john@example.com", "john@example.com", "", "SMTP"},
      {"[smtp:john@example.com]", "", "[smtp:john@example.com]", "", "", ""},
      {"[SMTP:john@example.com", "", "[SMTP:john@example.com", "", "", "SMTP"},
      {"[SMTP:]", "", "", "", "", "SMTP"},
      {"[SF:Main/john]", "", "[SF:Main/john]", "john", "john", "Postoffice Connector"},
      {"[SF:Main/sub/john]", "", "[SF:Main/sub/john]", "sub/john", "sub/john", "Postoffice Connector"},
      {"[SF:Main]", "", "[SF:Main]", "Main", "", "Postoffice Connector"},
      {"[SF:Main/]", "", "[SF:Main/]", "", "", "Postoffice Connector"},
      {"[SF:Main/j]", "", "[SF:Main/j]", "j", "j", "Postoffice Connector"},
      {"[LS:Main/news]", "", "[LS:Main/news]", "", "news", "List Server"},
      {"john@example.com", "", "john@example.com", "", "", ""},
      {"Main/", "", "Main/", "", "", ""},
      {"", "", "", "", "", ""},
      {"[X400:c=de]", "", "[X400:c=de]", "", "", ""},
  };
  for (const Row& r : rows) {
    // Adds the row's text to any failure in this pass of the loop, since the expectations below
    // carry no message.
    SCOPED_TRACE(r.text);
    EXPECT_EQ(GetSMTPAddress(r.text), r.smtp);
    EXPECT_EQ(StripSMTPAddress(r.text), r.stripped);
    EXPECT_EQ(GetAddressTargetName(r.text), r.targetName);
    EXPECT_EQ(GetSFAddressTarget(r.text), r.sfTarget);
    EXPECT_EQ(GetConnectorName(r.text), r.connector);
  }
}

TEST(Utilities, FieldsHostsAndTexts) {
  // Fields count from 1, and a number outside the text gives "". An empty field gives "" too, as
  // the second of "a,,c" does, so the result alone cannot tell a missing field from an empty one.
  // The delimiter is matched as a whole text: "::" splits "a::b::c" into three fields.
  struct Field {
    std::string text, delimiter;
    int n;
    std::string field;
  };
  const Field fields[] = {
      {"nodSMTP\tmailhost", "\t", 1, "nodSMTP"},
      {"nodSMTP\tmailhost", "\t", 2, "mailhost"},
      {"nodSMTP\tmailhost", "\t", 3, ""},
      {"nodSMTP\tmailhost", "\t", 0, ""},
      {"nodSMTP\tmailhost", "\t", -1, ""},
      {"a,,c", ",", 2, ""},
      {"a,,c", ",", 3, "c"},
      {"whole", ",", 1, "whole"},
      {"", ",", 1, ""},
      {"a::b::c", "::", 2, "b"},
      {"aXbxc", "x", 2, "c"},  // exact, with case
      {"john@example.com", "@", 2, "example.com"},
  };
  for (const Field& f : fields)
    EXPECT_EQ(GetField(f.text, f.delimiter, f.n), f.field) << f.text << " " << f.n;

  // Only empty text and "localhost" in any case count as this machine. A leading space or the
  // loopback address makes the host remote, so callers must trim first.
  EXPECT_FALSE(IsRemoteHost(""));
  EXPECT_FALSE(IsRemoteHost("localhost"));
  EXPECT_FALSE(IsRemoteHost("LocalHost"));
  EXPECT_TRUE(IsRemoteHost(" localhost"));
  EXPECT_TRUE(IsRemoteHost("127.0.0.1"));
  EXPECT_TRUE(IsRemoteHost("mailhost"));
  EXPECT_FALSE(IsTabKeyPressed());

  // The texts are compared whole, so a line break left at the end would fail. A number without a
  // text gives "".
  EXPECT_EQ(GetSystemErrorMessage(5), "Access is denied.");
  EXPECT_EQ(GetSystemErrorMessage(1060), "The specified service does not exist as an installed service.");
  EXPECT_EQ(GetSystemErrorMessage(987654), "");

  EXPECT_EQ(HiByte(0x0101), 1);
  EXPECT_EQ(LoByte(0x0201), 1);
  // Both halves must come back unsigned: 0xAB held in a signed char would be negative and not
  // equal 0xAB.
  EXPECT_EQ(HiByte(0xABCD), 0xAB);
  EXPECT_EQ(LoByte(0xABCD), 0xCD);

  EXPECT_EQ(TrimAtNull("service"), "service");
  // The length is given because the plain constructor would stop at the null: 11 characters, the
  // null and 7 more make 19.
  EXPECT_EQ(TrimAtNull(std::string("LocalSystem\0garbage", 19)), "LocalSystem");
  // The null counts in the size, so "" becomes one character and "a" becomes two.
  EXPECT_EQ(NullTerminate(""), std::string(1, '\0'));
  EXPECT_EQ(NullTerminate("a"), std::string("a\0", 2));
}

TEST(Utilities, FolderFileCount) {
  const std::string folder = testsupport::FreshFolder(home() + "/file-count");
  EXPECT_EQ(GetFolderFileCount(folder + "/missing"), 0);
  EXPECT_EQ(GetFolderFileCount(""), 0);
  testsupport::MakeFolder(folder + "/Inbox/sub");
  testsupport::WriteBytes(folder + "/Inbox/1.MAI", "a");
  testsupport::WriteBytes(folder + "/Inbox/2.MAI", "b");
  // Neither this file nor the folder "sub" may be counted, which keeps the result for Inbox at 2.
  testsupport::WriteBytes(folder + "/Inbox/sub/3.MAI", "c");
  EXPECT_EQ(GetFolderFileCount(folder + "/Inbox"), 2);
  EXPECT_EQ(GetFolderFileCount(folder + "/INBOX"), 2);  // found in any case
  // A path that names a file counts as 0, just as a missing folder does.
  EXPECT_EQ(GetFolderFileCount(folder + "/Inbox/1.MAI"), 0);
}

}  // namespace
}  // namespace consoletest
