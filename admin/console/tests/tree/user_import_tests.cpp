// The user import and export dialogs of a postoffice through the requests
// and zelvane-admin script: the text import over a table of files, the bad
// input that creates nothing, the export's columns, overwrite question and
// file mode, and the account import over a passwd fixture of the test.
#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "admin/console/bound_object.h"
#include "admin/console/tests/tree/page_test_support.h"
#include "platform/names.h"
#include "testsupport/files.h"

namespace treetest {
namespace {

using zv::console::BoundObject;
using Texts = std::vector<std::string>;

std::string answers(const std::string& list) { return R"(,"answers":[)" + list + "]"; }

// The postoffice that owns a domain; "" when there is no such domain.
std::string domainOwner(const std::string& name) {
  BoundObject domain("ZVAOSM.Domain", "");
  domain.setText("AccountName", "");
  domain.setText("DomainName", name);
  domain.setText("DomainRedirectionHosts", "");
  domain.setNumber("DomainRedirectionStatus", -1);
  domain.setNumber("Status", -1);
  return domain.call("GetDomain") == 1 ? domain.text("AccountName") : "";
}

// The destination of a mapped address; "" when it is not mapped.
std::string mappedTo(const std::string& address) {
  BoundObject map("ZVAOAM.AddressMap", "");
  map.setText("Account", "");
  map.setText("DestinationAddress", "");
  map.setText("Scope", "");
  map.setText("SourceAddress", "[SMTP:" + address + "]");
  map.setNumber("Status", -1);
  return map.call("FindFirstAddressMap") == 1 ? map.text("DestinationAddress") : "";
}

class UserImport : public ::testing::Test {
 protected:
  void SetUp() override {
    freshStore();
    Builder()
        .postoffice("company")
        .domain("company", "example.org")
        .domain("company", "example.net")
        .postoffice("other")
        .domain("other", "other.org")
        .mailbox("company", "old", 50)
        .addressMap("other", "[SMTP:taken@example.org]", "[SF:other/x]");
    addLogin("company", "old@company", "keep");
  }
  // The menu command of the postoffice node (not selected: its result view
  // would leave size caches in the mailbox folders).
  Json onCompany(const std::string& item, const std::string& list) {
    return console_(R"({"do":"click","item":)" + quoted(item) + R"(,"path":)" + company_ + answers(list) + "}");
  }
  std::string file(const std::string& name, const std::string& bytes) {
    const std::string path = store().root + "/" + name;
    writeFile(path, bytes);
    return path;
  }
  // The text import of a file with the form's settings (a JSON members
  // text), then Import; the dialog closes by itself.
  Json importText(const std::string& path, const std::string& settings) {
    return onCompany("mnuImportUsers", R"({"press":"cmdFile"},{"text":)" + quoted(path) + R"(},{"set":{)" + settings +
                                           R"(},"press":"cmdImport"},"ok")");
  }
  const std::string company_ = machinePath({"Post Offices", "company"});
  Console console_;
};

TEST_F(UserImport, TextFilesLeaveTheirDomainsMailboxesAndMaps) {
  constexpr const char* kCreated = "Mailboxes created.";
  constexpr const char* kInvalid = "One or more email addresses were invalid and not all mailboxes could be created.";
  constexpr const char* kNotAll = "Not all mailboxes could be created.";
  const std::string longName(300, 'n');
  struct Mailbox {
    std::string name;
    int limit;
    std::string password;  // "*": a random one
  };
  struct Case {
    const char* what;
    std::string bytes, settings;
    const char* closing;
    std::vector<Mailbox> mailboxes;
    Texts absent;                                      // mailboxes not made
    std::vector<std::pair<std::string, std::string>> maps;  // address, destination ("" = none)
    std::vector<std::pair<std::string, std::string>> domains;  // domain, owner
  };
  const std::string fromFile = R"("optQuota":"From file","optPassword":"From file")";
  const std::vector<Case> cases = {
      {"header line", "emailaddress,password,quota\r\nann@example.org,pw1,100\r\n", fromFile, kInvalid,
       {{"ann", 100, "pw1"}}, {"emailaddress"}, {{"ann@example.org", "[SF:company/ann]"}}, {}},
      {"empty and trailing lines", "\r\n bob@example.org , pw2 , 7 \r\n\r\n", fromFile, kInvalid, {{"bob", 7, "pw2"}},
       {}, {{"bob@example.org", "[SF:company/bob]"}}, {}},
      {"missing fields keep a random password", "cy@example.org\r\ndi@example.org,,\r\n", fromFile, kCreated,
       {{"cy", -1, "*"}, {"di", -1, "*"}}, {}, {}, {}},
      {"quota no number, from file", "dee@example.org,pw,lots\r\n", fromFile, kCreated, {{"dee", -1, "pw"}}, {}, {}, {}},
      {"quota no number, unlimited", "dee@example.org,pw,lots\r\n",
       R"("optQuota":"Unlimited quota","optPassword":"Random password")", kCreated, {{"dee", -1, "*"}}, {}, {}, {}},
      {"quota no number, typed", "dee@example.org,pw,lots\r\neli@example.org,pw,12\r\n",
       R"("optQuota":"Set quota to:","txtQuota":"300","optPassword":"Set password to:","txtPassword":"typed")",
       kCreated, {{"dee", 300, "typed"}, {"eli", 300, "typed"}}, {}, {}, {}},
      {"a rounded quota", "fox@example.org,pw,2.5\r\ngil@example.org,pw,3.5\r\n", fromFile, kCreated,
       {{"fox", 2, "pw"}, {"gil", 4, "pw"}}, {}, {}, {}},
      {"an unowned domain is made here", "eve@new.org,pw,5\r\n", fromFile, kCreated, {{"eve", 5, "pw"}}, {},
       {{"eve@new.org", "[SF:company/eve]"}}, {{"new.org", "company"}}},
      {"another postoffice's domain", "fay@other.org,pw\r\n", fromFile, kCreated, {}, {"fay"},
       {{"fay@other.org", ""}}, {{"other.org", "other"}}},
      {"an existing mailbox gets only its map", "old@example.org,newpw,999\r\n", fromFile, kCreated,
       {{"old", 50, "keep"}}, {}, {{"old@example.org", "[SF:company/old]"}}, {}},
      {"an address already mapped", "taken@example.org,pw\r\ngus@example.org,pw\r\n", fromFile, kCreated,
       {{"taken", -1, "pw"}, {"gus", -1, "pw"}}, {},
       {{"taken@example.org", "[SF:other/x]"}, {"gus@example.org", "[SF:company/gus]"}}, {}},
      {"two domains for one mailbox", "hal@example.org,pw1\r\nhal@example.net,pw2\r\n", fromFile, kCreated,
       {{"hal", -1, "pw1"}}, {}, {{"hal@example.org", "[SF:company/hal]"}, {"hal@example.net", "[SF:company/hal]"}},
       {}},
      // Cut to its record, the name would be another one, with no login.
      {"a name too long for its records", longName + "@example.org,pw,5\r\n" + std::string(60, 'm') + "@example.org,pw\r\n",
       fromFile, kNotAll, {}, {longName, std::string(63, 'n'), std::string(60, 'm')},
       {{longName + "@example.org", ""}, {std::string(60, 'm') + "@example.org", ""}}, {}},
      {"a domain that is no host name", "ivy@../../etc,pw\r\nivy@-x.org,pw\r\n", fromFile, kInvalid, {}, {"ivy"},
       {{"ivy@../../etc", ""}}, {{"../../etc", ""}, {"-x.org", ""}}},
      {"a quota out of range", "jo@example.org,pw,123456789012345678901\r\nkim@example.org,pw,-7\r\n", fromFile,
       kNotAll, {}, {"jo", "kim"}, {{"jo@example.org", ""}, {"kim@example.org", ""}}, {}},
      {"names that are no mailbox", "..@example.org,pw\r\n.x@example.org,pw\r\n\"q\"@example.org\r\n", fromFile,
       kInvalid, {}, {"..", ".x", "\"q\""}, {{"..@example.org", ""}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    Json reply = importText(file("users.txt", c.bytes), c.settings);
    ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
    const Texts prompts = promptTexts(reply);
    ASSERT_FALSE(prompts.empty());
    EXPECT_EQ(prompts.back(), c.closing) << zv::writeJson(reply);
    EXPECT_EQ(text(at(reply, "prompts").items.back().member("title")), "Done");
    EXPECT_EQ(reply.member("pending"), nullptr) << "the dialog closes";
    for (const Mailbox& m : c.mailboxes) {
      const MailboxState box = mailboxRecord("company", m.name);
      EXPECT_TRUE(box.found) << m.name;
      EXPECT_EQ(box.limit, m.limit) << m.name;
      const LoginState login = loginRecord(m.name + "@company");
      if (m.password == "*") EXPECT_EQ(login.password.size(), 8u) << m.name;
      else EXPECT_EQ(login.password, m.password) << m.name;
    }
    for (const auto& name : c.absent) {
      EXPECT_FALSE(mailboxRecord("company", name).found) << name;
      EXPECT_FALSE(loginRecord(name + "@company").found) << name;
      if (name.size() < 255 && zv::names::isValidComponent(name)) {
        EXPECT_FALSE(testsupport::Exists(store().mail + "/company/MAILROOT/" + name)) << name;
      }
    }
    for (const auto& [address, destination] : c.maps) EXPECT_EQ(mappedTo(address), destination) << address;
    for (const auto& [domain, owner] : c.domains) EXPECT_EQ(domainOwner(domain), owner) << domain;
  }
}

TEST_F(UserImport, BadInputGetsItsMessageAndCreatesNothing) {
  const std::string good = file("good.txt", "zed@example.org,pw,1\r\n");
  const std::string folder = store().root + "/a-folder";
  testsupport::MakeFolder(folder);
  struct Case {
    const char* what;
    std::string steps;  // answers from the opened form on
    const char* message;
    const char* icon;
  };
  auto chosen = [](const std::string& path) { return R"({"press":"cmdFile"},{"text":)" + quoted(path) + "},"; };
  const std::vector<Case> cases = {
      {"no file", R"({"press":"cmdImport"})", "Please select a file.", "information"},
      {"a missing file", chosen(store().root + "/missing.txt") + R"({"press":"cmdImport"})",
       "The file selected does not exist. Please select another.", "error"},
      {"an unreadable file", chosen(folder) + R"({"press":"cmdImport"})", "The file selected could not be read: ",
       "error"},
      {"a quota that is no number", chosen(good) + R"({"set":{"optQuota":"Set quota to:","txtQuota":"x"},"press":"cmdImport"})",
       "Please set a valid quota.", "information"},
      {"no typed password", chosen(good) + R"({"set":{"optPassword":"Set password to:"},"press":"cmdImport"})",
       "Please set a password.", "information"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json reply = onCompany("mnuImportUsers", c.steps + R"(,"ok",{"press":"cmdClose"})");
    ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
    const auto& prompts = at(reply, "prompts").items;
    ASSERT_GE(prompts.size(), 3u) << zv::writeJson(reply);
    const Json& message = prompts[prompts.size() - 2];
    EXPECT_EQ(text(message.member("text")).rfind(c.message, 0), 0u) << zv::writeJson(message);
    EXPECT_EQ(text(message.member("title")), "Error");
    EXPECT_EQ(text(message.member("icon")), c.icon);
    EXPECT_FALSE(mailboxRecord("company", "zed").found);
    EXPECT_EQ(domainOwner("a-folder"), "");
  }
}

class UserExport : public UserImport {
 protected:
  void SetUp() override {
    UserImport::SetUp();
    Builder().mailbox("company", "anna", 100).mailbox("company", "bert");
    addLogin("company", "anna@company", "pa");
    addLogin("company", "bert@company", "pb");
    const std::string mail = store().mail + "/company/MAILROOT";
    writeFile(mail + "/anna/Inbox/1.MAI", "12345");
    writeFile(mail + "/anna/Inbox/2.MAI", "123");
    writeFile(mail + "/anna/Sent/3.MAI", "1");
    // The size caches the mailbox list leaves are no messages.
    writeFile(mail + "/anna/Inbox/_DIRSIZE.TMP", "0");
    writeFile(mail + "/bert/Inbox/_DIRSIZE.TMP", "0");
  }
  Json exportTo(const std::string& path, const std::string& fields, const std::string& more = "") {
    return onCompany("mnuExportUsers", R"({"set":{"txtFile":)" + quoted(path) + R"(,"lstFields":)" + fields +
                                           R"(},"press":"cmdExport"})" + more + R"(,{"press":"cmdClose"})");
  }
};

TEST_F(UserExport, TickedColumnsInTheirFixedOrder) {
  const std::string mailroot = store().mail + "/company/MAILROOT";
  struct Case {
    const char* fields;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {R"(["Quota","Username"])", "old@company,50\r\nanna@company,100\r\nbert@company,-1\r\n"},
      {R"(["Number of messages","PostOffice"])", "company,0\r\ncompany,2\r\ncompany,0\r\n"},
      {R"(["Bytes used","Password","Mailbox Directory"])",
       "keep," + mailroot + "/old,0\r\npa," + mailroot + "/anna,10\r\npb," + mailroot + "/bert,1\r\n"},
  };
  const std::string path = store().root + "/export.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    testsupport::RemoveTree(path);
    Json reply = exportTo(path, c.fields, ",\"ok\"");
    ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
    EXPECT_EQ(promptTexts(reply), (Texts{"", "3 Users exported", ""}));
    EXPECT_EQ(testsupport::ReadBytes(path), c.bytes);
  }
}

TEST_F(UserExport, TheOverwriteQuestionAndTheFileMode) {
  const std::string path = store().root + "/export.txt";
  writeFile(path, "before");
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  Json reply = exportTo(path, R"(["Username"])", ",\"no\"");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  const auto& prompts = at(reply, "prompts").items;
  ASSERT_GE(prompts.size(), 2u);
  EXPECT_EQ(text(prompts[1].member("text")), "This file already exists. Do you wish to overwrite it?");
  EXPECT_EQ(text(prompts[1].member("buttons")), "yesno");
  EXPECT_EQ(text(prompts[1].member("title")), "Overwrite");
  EXPECT_EQ(testsupport::ReadBytes(path), "before");

  reply = exportTo(path, R"(["Username","Password"])", ",\"yes\",\"ok\"");
  EXPECT_EQ(testsupport::ReadBytes(path), "old@company,keep\r\nanna@company,pa\r\nbert@company,pb\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // No file name, no column, a folder that cannot take the file: nothing written.
  reply = onCompany("mnuExportUsers", R"({"set":{"lstFields":["Username"]},"press":"cmdExport"},"ok",)"
                                      R"({"set":{"txtFile":"x.txt","lstFields":[]},"press":"cmdExport"},"ok",)"
                                      R"({"set":{"txtFile":)" + quoted(store().root + "/none/x.txt") +
                                      R"(,"lstFields":["Username"]},"press":"cmdExport"},"ok",{"press":"cmdClose"})");
  const Texts texts = promptTexts(reply);
  ASSERT_EQ(texts.size(), 7u) << zv::writeJson(reply);
  EXPECT_EQ(texts[1], "You need to enter a filename");
  EXPECT_EQ(texts[3], "You must select a field to export.");
  EXPECT_EQ(texts[5].rfind("Error exporting users:", 0), 0u) << texts[5];
  EXPECT_FALSE(testsupport::Exists(store().root + "/none"));
}

// Accounts of a passwd fixture: the range of the fixture's login.defs.
class AccountImport : public UserImport {
 protected:
  void SetUp() override {
    UserImport::SetUp();
    const std::string passwd = file("passwd",
                                    "root:x:0:0:root:/root:/bin/sh\n"
                                    "daemon:x:1:1::/:/bin/false\n"
                                    "alice:x:1500:1500::/home/alice:/bin/sh\n"
                                    "Admin:x:1501:1501::/home/admin:/bin/sh\n"
                                    "Administrator:x:1502:1502::/:/bin/sh\n"
                                    "bad name:x:1503:1503::/:/bin/sh\n"
                                    "..:x:1504:1504::/:/bin/sh\n"
                                    "carl:x:1505:1505::/:/bin/sh\n"
                                    "low:x:1400:1400::/:/bin/sh\n"
                                    "high:x:2001:2001::/:/bin/sh\n"
                                    "nobody:x:65534:65534::/:/bin/false\n");
    const std::string defs = file("login.defs", "# fixture\nUID_MIN\t\t 1500\nUID_MAX 2000\nGID_MIN 1000\n");
    ::setenv("ZELVANE_PASSWD", passwd.c_str(), 1);
    ::setenv("ZELVANE_LOGIN_DEFS", defs.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("ZELVANE_PASSWD");
    ::unsetenv("ZELVANE_LOGIN_DEFS");
  }
  // Opens the dialog and leaves it pending.
  Json open() { return onCompany("mnuImportWindowsUsers", ""); }
  Json answer(const std::string& value) { return console_(R"({"do":"answer","answer":)" + value + "}"); }
};

TEST_F(AccountImport, TheFixturesAccountsInTheirRangeAndTheDialogsState) {
  Json reply = open();
  ASSERT_TRUE(reply.member("pending")) << zv::writeJson(reply);
  const Json& form = at(reply, "pending");
  EXPECT_EQ(text(&at(form, "form.title")), "Import Users");
  EXPECT_EQ(itemsOf(form, "", "lstUsers"), (Texts{"..", "Admin", "Administrator", "alice", "bad name", "carl"}));
  EXPECT_EQ(itemsOf(form, "", "cboDomain"), (Texts{"example.org", "example.net"}));
  EXPECT_EQ(valueOf(form, "", "cboDomain"), "example.org");
  EXPECT_EQ(valueOf(form, "", "chkQuota"), "1");
  EXPECT_FALSE(enabledOf(form, "", "txtQuota"));
  EXPECT_FALSE(enabledOf(form, "", "txtPassword"));
  EXPECT_TRUE(enabledOf(form, "", "chkCreateEmail"));
  // "All" ticks every account; the list names its ticked entries.
  reply = answer(R"({"press":"cmdSelectAll"})");
  const Json* users = findControl(at(reply, "pending"), "", "lstUsers");
  ASSERT_NE(users, nullptr);
  EXPECT_EQ(at(*users, "checked").items.size(), 6u);
  const std::string id = text(&at(reply, "pending.form.id"));
  reply = console_(R"({"do":"set","form":)" + id + R"(,"control":"lstUsers","value":["carl","alice"]})");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  users = findControl(reply, "", "lstUsers");
  ASSERT_NE(users, nullptr);
  Texts checked;
  for (const Json& entry : at(*users, "checked").items) checked.push_back(text(&entry));
  EXPECT_EQ(checked, (Texts{"alice", "carl"}));
  // Load Domains finds none here; the list of accounts is emptied.
  reply = answer(R"({"press":"cmdLoadDomains"})");
  EXPECT_EQ(text(&at(reply, "pending.text")), "No domains found.");
  EXPECT_EQ(text(&at(reply, "pending.title")), "Warning");
  reply = answer("\"ok\"");
  EXPECT_EQ(itemsOf(at(reply, "pending"), "", "lstUsers"), Texts{});
  answer(R"({"press":"cmdClose"})");

  // A postoffice without domains cannot give addresses.
  Builder().postoffice("empty");
  Console fresh;
  reply = fresh(R"({"do":"click","item":"mnuImportWindowsUsers","path":)" +
                machinePath({"Post Offices", "empty"}) + "}");
  EXPECT_EQ(valueOf(at(reply, "pending"), "", "chkCreateEmail"), "0");
  EXPECT_FALSE(enabledOf(at(reply, "pending"), "", "chkCreateEmail"));
  EXPECT_FALSE(enabledOf(at(reply, "pending"), "", "cboDomain"));
  fresh(R"({"do":"answer","answer":{"press":"cmdClose"}})");
}

TEST_F(AccountImport, ImportsTheTickedAccounts) {
  struct Case {
    const char* what;
    std::string settings;  // members of the form's set, lstUsers included
    Texts messages;        // every message of the press, in order
    std::vector<std::pair<std::string, int>> made;  // mailbox, limit
    Texts absent;
    std::string password;  // of the made ones; "*" random
    bool mapped;
  };
  const std::vector<Case> cases = {
      {"unlimited, random, with addresses", R"("lstUsers":["alice","bad name","..","carl"])",
       {".. is not a valid name and the mailbox creation will be skipped.",
        "bad name is not a valid name and the mailbox creation will be skipped.", "2 Mailboxes created."},
       {{"alice", -1}, {"carl", -1}}, {"bad name", ".."}, "*", true},
      {"typed quota and password, no addresses",
       R"("lstUsers":["alice"],"chkQuota":"0","txtQuota":"5000","chkRandom":"0","txtPassword":"typed-pw","chkCreateEmail":"0")",
       {"1 Mailboxes created."}, {{"alice", 5000}}, {}, "typed-pw", false},
      {"nothing ticked", R"("lstUsers":[])", {"0 Mailboxes created."}, {}, {"alice"}, "", false},
      {"a quota that is no number", R"("lstUsers":["alice"],"chkQuota":"0")",
       {"You must either enter a quota, or give the users an umlimited quota."}, {}, {"alice"}, "", false},
      {"no password", R"("lstUsers":["alice"],"chkRandom":"0")",
       {"You must either enter a password, or gives the users a random password."}, {}, {"alice"}, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    open();
    Json reply = answer(R"({"set":{)" + c.settings + R"(},"press":"cmdImport"})");
    ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
    Texts messages;
    for (size_t i = 0; i < c.messages.size() && reply.member("pending"); ++i) {
      messages.push_back(text(&at(reply, "pending.text")));
      reply = answer("\"ok\"");
    }
    EXPECT_EQ(messages, c.messages);
    EXPECT_EQ(text(&at(reply, "pending.kind")), "form") << "the dialog stays open";
    answer(R"({"press":"cmdClose"})");
    for (const auto& [name, limit] : c.made) {
      EXPECT_EQ(mailboxRecord("company", name).limit, limit) << name;
      const LoginState login = loginRecord(name + "@company");
      if (c.password == "*") EXPECT_EQ(login.password.size(), 8u);
      else EXPECT_EQ(login.password, c.password);
      EXPECT_EQ(login.rights, "USER");
      EXPECT_EQ(mappedTo(name + "@example.org"), c.mapped ? "[SF:company/" + name + "]" : "") << name;
    }
    for (const auto& name : c.absent) EXPECT_FALSE(mailboxRecord("company", name).found) << name;
  }
}

TEST_F(AccountImport, AMappedAddressEndsTheRunAfterItsMailbox) {
  Builder().addressMap("other", "[SMTP:alice@example.org]", "[SF:other/alice]");
  open();
  Json reply = answer(R"({"set":{"lstUsers":["carl","alice","Admin"]},"press":"cmdImport"})");
  EXPECT_EQ(text(&at(reply, "pending.text")),
            "The email address alice@example.org is already being used in postoffice other (mapped to: "
            "[SF:other/alice]) and cannot be added.");
  EXPECT_EQ(text(&at(reply, "pending.title")), "Error");
  reply = answer("\"ok\"");
  EXPECT_EQ(text(&at(reply, "pending.kind")), "form") << "no summary";
  answer(R"({"press":"cmdClose"})");
  EXPECT_TRUE(mailboxRecord("company", "Admin").found);
  EXPECT_EQ(mappedTo("Admin@example.org"), "[SF:company/Admin]");
  EXPECT_TRUE(mailboxRecord("company", "alice").found);
  EXPECT_EQ(mappedTo("alice@example.org"), "[SF:other/alice]");
  EXPECT_FALSE(mailboxRecord("company", "carl").found);
}

// The same dialogs as an administrator's script runs them.
TEST_F(UserImport, ATranscriptImportsAndExports) {
  const std::string in = file("in.csv", "una@example.org,pw-u,20\r\n");
  const std::string out = store().root + "/out.csv";
  const std::string po = machinePath({"Post Offices", "company"});
  auto run = consoletest::runScript(
      R"({"do":"select","path":)" + po + "}\n" +
      R"({"do":"task","task":"ImportTXTUsers","path":)" + po +
      answers(R"({"press":"cmdFile"},{"text":)" + quoted(in) + R"(},{"press":"cmdImport"},"ok")") + "}\n" +
      R"({"do":"click","item":"mnuExportUsers","path":)" + po +
      answers(R"({"set":{"txtFile":)" + quoted(out) +
              R"(,"lstFields":["Username","Quota"]},"press":"cmdExport"},"ok",{"press":"cmdClose"})") +
      "}\n");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  ASSERT_EQ(run.replies.size(), 3u) << run.output;
  EXPECT_NE(run.replies[1].find("Mailboxes created."), std::string::npos) << run.replies[1];
  EXPECT_NE(run.replies[2].find("2 Users exported"), std::string::npos) << run.replies[2];
  EXPECT_EQ(testsupport::ReadBytes(out), "old@company,50\r\nuna@company,20\r\n");
  EXPECT_EQ(loginRecord("una@company").password, "pw-u");
}

}  // namespace
}  // namespace treetest
