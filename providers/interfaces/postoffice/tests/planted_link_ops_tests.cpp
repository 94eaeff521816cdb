// Links the service user may plant in the mail root (or anyone in a
// configuration folder) where the postoffice front makes, writes or removes
// folders: each is refused or removed as a name, and nothing is made,
// written or removed where it points. The normal adds and removes around
// them still make and remove the usual folders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "providers/interfaces/postoffice/tests/postoffice_ops_support.h"
#include "testsupport/dependencies.h"

namespace fronttest {
namespace {

namespace fs = std::filesystem;

// Every entry below a folder with a file's bytes (a link as "-> target").
std::map<std::string, std::string> contentsBelow(const std::string& root) {
  // The link test has to come first: is_regular_file follows links, so a link to a file would
  // otherwise be recorded with its target's bytes. Comparing two such maps shows entries added,
  // removed, retargeted or rewritten, but not changed times or permissions.
  std::map<std::string, std::string> contents;
  for (const std::string& entry : treeBelow(root)) {
    const fs::path path = fs::path(root) / entry;
    if (fs::is_symlink(path)) contents[entry] = "-> " + fs::read_symlink(path).string();
    else if (fs::is_regular_file(path)) contents[entry] = readFile(path.string());
    else contents[entry] = "/";
  }
  return contents;
}

// The state handed from step to step of one case. It is built anew in each child process, so
// nothing planted for one case is seen by the next.
struct Planted {
  TabInstallation in;
  void* front = nullptr;
  std::string outside;  // where every link leads
};

// The steps run in the order plant, call, expect. The outside folder is recorded between plant and
// call and compared before expect, so plant may write there freely while the call may not.
struct LinkCase {
  const char* where;
  // Plants the link (and whatever the call would touch behind it).
  std::function<void(Planted&)> plant;
  // The front's call that meets the link.
  std::function<void(Planted&)> call;
  // What stays in the installation afterwards (beyond the outside folder).
  std::function<void(Planted&)> expect;
};

// Whatever stands at the place goes first, as create_symlink fails on an existing name; remove_all
// takes away a link itself and not its target. The parent is then made, since a case may plant
// deeper than the folders that exist so far, such as alice/Inbox before alice is added.
void link(const std::string& target, const std::string& at) {
  fs::remove_all(at);
  fs::create_directories(fs::path(at).parent_path());
  fs::create_symlink(target, at);
}

// Expects 1 even where a planted link stops the folders from being made: the front's result tells
// of the mailbox record, not of the folder work.
void addMailbox(Planted& p, const char* name) {
  MailboxRecord record = mailboxRecord("Sales", name);
  EXPECT_EQ(callExport(p.front, "MailboxAdd", &record), 1);
}

// As with the add, 1 is expected even when the folder to remove lies behind a link and is left
// alone.
void removeMailbox(Planted& p, const char* name) {
  MailboxRecord record = mailboxRecord("Sales", name);
  EXPECT_EQ(callExport(p.front, "MailboxRemove", &record), 1);
}

// Has no Date: line, and the copy in a new postoffice is compared with it byte for byte, so that
// copy is expected to be plain and undated.
const std::string kWelcome = "Subject: Welcome\r\n\r\nHello.\r\n";

const LinkCase kCases[] = {
    {"the postoffice folder, at a mailbox add",
     [](Planted& p) { link(p.outside, p.in.mailRoot + "/Sales"); },
     [](Planted& p) { addMailbox(p, "alice"); },
     [](Planted& p) { EXPECT_TRUE(fs::is_symlink(p.in.mailRoot + "/Sales")); }},
    {"the postoffice's MAILROOT, at a mailbox add",
     [](Planted& p) { link(p.outside, p.in.mailRoot + "/Sales/MAILROOT"); },
     [](Planted& p) { addMailbox(p, "alice"); },
     [](Planted& p) { EXPECT_TRUE(fs::is_symlink(p.in.mailRoot + "/Sales/MAILROOT")); }},
    {"the mailbox folder, at a mailbox add",
     [](Planted& p) { link(p.outside, p.in.mailRoot + "/Sales/MAILROOT/alice"); },
     [](Planted& p) { addMailbox(p, "alice"); },
     [](Planted& p) { EXPECT_TRUE(fs::is_symlink(p.in.mailRoot + "/Sales/MAILROOT/alice")); }},
    {"the mailbox's Inbox, at a mailbox add",
     [](Planted& p) { link(p.outside, p.in.mailRoot + "/Sales/MAILROOT/alice/Inbox"); },
     [](Planted& p) { addMailbox(p, "alice"); },
     [](Planted& p) { EXPECT_TRUE(fs::is_symlink(p.in.mailRoot + "/Sales/MAILROOT/alice/Inbox")); }},
    {"the postoffice's welcome template, at a mailbox add",
     [](Planted& p) {
       // The target exists and is readable, so a front that followed the link would have a text to
       // deliver, and it would show up in the Inbox.
       writeFile(p.outside + "/secret.txt", "not a welcome");
       link(p.outside + "/secret.txt", p.in.config + "/POSTOFFICES/Sales/DEFAULT.MAI");
     },
     [](Planted& p) { addMailbox(p, "alice"); },
     [](Planted& p) {
       // The listing goes down the whole tree, so "Inbox" on its own means that the folder was
       // made and is empty: no welcome message was delivered from the link.
       EXPECT_EQ(treeBelow(p.in.mailRoot + "/Sales/MAILROOT/alice"), (std::set<std::string>{"Inbox"}));
     }},
    {"the postoffice folder, at a postoffice add",
     [](Planted& p) { link(p.outside, p.in.mailRoot + "/Other"); },
     [](Planted& p) {
       PostofficeRecord other = postofficeRecord("Other", "Other");
       EXPECT_EQ(callExport(p.front, "PostofficeAdd", &other), 1);
     },
     [](Planted& p) {
       // The mail folders and the configuration folders are made independently: the link stops the
       // first, and the second must still appear.
       EXPECT_TRUE(fs::is_symlink(p.in.mailRoot + "/Other"));
       EXPECT_TRUE(fs::is_directory(p.in.config + "/POSTOFFICES/Other/MAILBOXES"));
     }},
    {"a configuration folder of the postoffice, at a postoffice add",
     [](Planted& p) { link(p.outside, p.in.config + "/POSTOFFICES/Other/RULES"); },
     [](Planted& p) {
       // The reverse of the case before: the link is on the configuration side, and the mail
       // folders must still be made.
       PostofficeRecord other = postofficeRecord("Other", "Other");
       EXPECT_EQ(callExport(p.front, "PostofficeAdd", &other), 1);
     },
     [](Planted& p) { EXPECT_TRUE(fs::is_directory(p.in.mailRoot + "/Other/MAILROOT")); }},
    {"the postoffice's DEFAULT.MAI, at a postoffice add",
     [](Planted& p) {
       // Should the template be written through the link, "kept" would be overwritten and the
       // comparison of the outside folder would fail.
       writeFile(p.outside + "/keep.txt", "kept");
       link(p.outside + "/keep.txt", p.in.config + "/POSTOFFICES/Other/DEFAULT.MAI");
     },
     [](Planted& p) {
       PostofficeRecord other = postofficeRecord("Other", "Other");
       EXPECT_EQ(callExport(p.front, "PostofficeAdd", &other), 1);
     },
     [](Planted& p) {
       // The link is replaced as a name by the copy.
       const std::string copy = p.in.config + "/POSTOFFICES/Other/DEFAULT.MAI";
       EXPECT_FALSE(fs::is_symlink(copy));
       EXPECT_EQ(readFile(copy), kWelcome);
     }},
    {"inside a mailbox tree being removed",
     [](Planted& p) {
       // The mailbox is added while its folders are still real, and the links go in afterwards, so
       // that the remove meets them inside a tree it has to delete.
       addMailbox(p, "alice");
       writeFile(p.outside + "/Inbox/1.MAI", "not alice's");
       // One link to a folder and one to a file: a recursive delete could go wrong by descending
       // into the first, and both must go as names.
       link(p.outside, p.in.mailRoot + "/Sales/MAILROOT/alice/Sent Items");
       link(p.outside + "/Inbox/1.MAI", p.in.mailRoot + "/Sales/MAILROOT/alice/Inbox/2.MAI");
     },
     [](Planted& p) { removeMailbox(p, "alice"); },
     [](Planted& p) { EXPECT_FALSE(fs::exists(fs::symlink_status(p.in.mailRoot + "/Sales/MAILROOT/alice"))); }},
    {"the postoffice folder, at a mailbox remove",
     [](Planted& p) {
       // The add needs the real Sales folder, which link() then deletes and replaces. The outside
       // folder repeats the path below it, MAILROOT/alice/Inbox, so a remove that went through the
       // link would find a mail to delete.
       addMailbox(p, "alice");
       writeFile(p.outside + "/MAILROOT/alice/Inbox/1.MAI", "not alice's");
       link(p.outside, p.in.mailRoot + "/Sales");
     },
     [](Planted& p) { removeMailbox(p, "alice"); },
     [](Planted& p) { EXPECT_TRUE(fs::is_symlink(p.in.mailRoot + "/Sales")); }},
    {"the mailboxes' option folder, at a mailbox remove",
     [](Planted& p) {
       // The outside folder holds both an alice folder and an alice.SYS file, names a remove would
       // reach through the MAILBOXES link. The mail folder lies elsewhere and still has to go.
       addMailbox(p, "alice");
       writeFile(p.outside + "/alice/rules.tab", "x");
       writeFile(p.outside + "/alice.SYS", "[General]\r\n");
       link(p.outside, p.in.config + "/POSTOFFICES/Sales/MAILBOXES");
     },
     [](Planted& p) { removeMailbox(p, "alice"); },
     [](Planted& p) { EXPECT_FALSE(fs::exists(p.in.mailRoot + "/Sales/MAILROOT/alice")); }},
    {"inside a postoffice's trees being removed",
     [](Planted& p) {
       addMailbox(p, "alice");
       writeFile(p.outside + "/keep.txt", "kept");
       // One link in each of the two trees that a postoffice remove deletes: deep in the mail
       // folders here, and directly in the configuration folder below.
       link(p.outside, p.in.mailRoot + "/Sales/MAILROOT/alice/Inbox/escape");
       link(p.outside, p.in.config + "/POSTOFFICES/Sales/RULES");
     },
     [](Planted& p) {
       PostofficeRecord sales = postofficeRecord("", "Sales");
       EXPECT_EQ(callExport(p.front, "PostofficeRemove", &sales), 1);
     },
     [](Planted& p) {
       // symlink_status looks at the name itself. A plain exists would follow a link left behind
       // and report on its target instead.
       EXPECT_FALSE(fs::exists(fs::symlink_status(p.in.mailRoot + "/Sales")));
       EXPECT_FALSE(fs::exists(fs::symlink_status(p.in.config + "/POSTOFFICES/Sales")));
     }},
};

TEST(PlantedLinks, NothingIsMadeWrittenOrRemovedWhereALinkPoints) {
  ZV_REQUIRE_BUILT(haveTabBackend(), "ZVAIPOTD");
  for (const LinkCase& c : kCases) {
    SCOPED_TRACE(c.where);
    // A child per case gives each one a new installation and a newly opened front, and a case that
    // crashes does not take the remaining ones with it.
    ChildOutcome outcome = runInChild([&c] {
      Planted p;
      p.in = configureTabInstallation();
      p.outside = std::string(getenv("ZELVANE_HOME")) + "/outside";
      fs::create_directories(p.outside);
      // Written before the first PostofficeAdd, because the add copies this template into the
      // postoffice's own folder.
      writeFile(p.in.config + "/POSTOFFICES/DEFAULT.MAI", kWelcome);
      p.front = openPostofficeFront();
      PostofficeRecord sales = postofficeRecord("Sales", "Sales");
      // The cases rely on Sales being there, so a failure here ends the child's run instead of
      // planting links in a half-made installation.
      ASSERT_EQ(callExport(p.front, "PostofficeAdd", &sales), 1);
      c.plant(p);
      // Taken after plant, which may put files outside itself, and before the call, so that a
      // difference can only come from the front.
      const auto before = contentsBelow(p.outside);
      c.call(p);
      EXPECT_EQ(contentsBelow(p.outside), before);
      c.expect(p);
    });
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
  }
}

}  // namespace
}  // namespace fronttest
