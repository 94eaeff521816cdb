// The attachment policy of Components\ZVMail as SendMessage applies it:
// parent paths, the permitted folder by real path (links and ".."
// followed), its placeholders, blocked attachments and files that cannot
// be read. A refused attachment sends nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "automation/webmail/attachment_policy.h"
#include "automation/webmail/tests/webmail_support.h"
#include "platform/registry.h"
#include "testsupport/files.h"

namespace webmailtest {
namespace {

constexpr const char* kKey = "SOFTWARE\\Zelvane\\Zelvane\\Components\\ZVMail";

// An unset optional leaves its value out of the registry, so the case runs with the default of 1;
// a stored 0 or 2 can then be told from an absent value.
struct Settings {
  std::optional<uint32_t> allow, preventParents;
  std::string attachmentPath, defaultPath;  // "" leaves the value out
};

void apply(const Settings& s) {
  using zv::reg::Hive;
  // Clears what the previous case stored, since values left out below would otherwise keep their
  // old content.
  zv::reg::deleteKey(Hive::LocalMachine, kKey);
  if (s.allow) zv::reg::setDword(Hive::LocalMachine, kKey, "Allow attachments", *s.allow);
  if (s.preventParents) zv::reg::setDword(Hive::LocalMachine, kKey, "Prevent Parent Paths", *s.preventParents);
  if (!s.attachmentPath.empty()) zv::reg::setString(Hive::LocalMachine, kKey, "Attachment Path", s.attachmentPath);
  if (!s.defaultPath.empty()) zv::reg::setString(Hive::LocalMachine, kKey, "Default Attachment Path", s.defaultPath);
}

TEST(AttachmentPolicy, WhichFilesMayBeAttached) {
  const std::string root = installation() + "/policy";
  const std::string folder = root + "/attach";
  testsupport::WriteBytes(folder + "/inside.txt", "inside\n");
  testsupport::WriteBytes(folder + "/sub/deeper.txt", "deeper\n");
  testsupport::WriteBytes(root + "/outside.txt", "outside\n");
  // Shares the beginning "attach" with the permitted folder, to show that the comparison stops at
  // a folder border and not in the middle of a name.
  testsupport::WriteBytes(root + "/attach-other/near.txt", "near\n");
  testsupport::WriteBytes(root + "/po/sales/ann/own.txt", "own\n");
  testsupport::WriteBytes(folder + "/empty.txt", "");
  // Three links for the real-path rule: a file link pointing out of the folder, one pointing into
  // it, and a folder link "up" that leads back to the root above it.
  ASSERT_EQ(symlink((root + "/outside.txt").c_str(), (folder + "/link-out.txt").c_str()), 0);
  ASSERT_EQ(symlink((folder + "/inside.txt").c_str(), (root + "/link-in.txt").c_str()), 0);
  ASSERT_EQ(symlink(root.c_str(), (folder + "/up").c_str()), 0);

  const char* parents = "Cannot use parent paths for attachments";
  const char* notPermitted = "Attachment not in permitted path";
  const char* blocked = "Attachment specified but attachments have been blocked";
  // Filled with "sales" and "ann" this is the folder of own.txt, while inside.txt lies in the
  // default folder; which of the two is accepted shows which folder was used.
  const std::string placeholders = root + "/po/%POSTOFFICE%/%MAILBOX%";
  // One send with its settings and expected outcome. A null description means that only its
  // presence is checked, as the wording then comes from reading the file.
  struct Case {
    const char* what;
    Settings settings;
    std::string file;
    bool listed;  // AddAttachment rather than AttachmentFileName
    const char* postoffice;
    const char* mailbox;
    int errorOffset;  // 0: sent
    const char* source;
    const char* description;
  };
  // Some cases depend on details. With ".." as postoffice, filling it in would give root/po/..,
  // which is root and would permit outside.txt; the expected refusal shows that the default folder
  // was used instead. missing.txt passes the policy, because a file that does not exist is judged
  // by its folder, and fails later in the encoder with 1000. The file in the first blocked case
  // lies inside the folder, so that the folder test, which comes earlier, does not answer with
  // 2005.
  const std::vector<Case> cases = {
      {"no folder: anywhere", {}, root + "/outside.txt", false, "", "", 0, "", ""},
      {"no folder: parent path", {}, folder + "/../outside.txt", false, "", "", 2005, "SendMessage", parents},
      {"parent path allowed, leaving the folder", {std::nullopt, 0, folder, ""}, folder + "/../outside.txt", true,
       "", "", 2005, "SendMessage", notPermitted},
      {"parent path allowed, staying inside", {std::nullopt, 0, folder, ""}, folder + "/sub/../inside.txt", false,
       "", "", 0, "", ""},
      {"inside the folder", {std::nullopt, std::nullopt, folder, ""}, folder + "/sub/deeper.txt", true, "", "", 0,
       "", ""},
      {"outside the folder", {std::nullopt, std::nullopt, folder, ""}, root + "/outside.txt", false, "", "", 2005,
       "SendMessage", notPermitted},
      {"a folder whose name begins the same", {std::nullopt, std::nullopt, folder, ""},
       root + "/attach-other/near.txt", false, "", "", 2005, "SendMessage", notPermitted},
      {"a link leading out", {std::nullopt, std::nullopt, folder, ""}, folder + "/link-out.txt", true, "", "", 2005,
       "SendMessage", notPermitted},
      {"a linked folder leading out", {std::nullopt, std::nullopt, folder, ""}, folder + "/up/outside.txt", false,
       "", "", 2005, "SendMessage", notPermitted},
      {"a link leading in", {std::nullopt, std::nullopt, folder, ""}, root + "/link-in.txt", false, "", "", 0, "", ""},
      {"placeholders filled", {std::nullopt, std::nullopt, placeholders, folder}, root + "/po/sales/ann/own.txt",
       true, "sales", "ann", 0, "", ""},
      {"placeholders filled, default folder", {std::nullopt, std::nullopt, placeholders, folder},
       folder + "/inside.txt", true, "sales", "ann", 2005, "SendMessage", notPermitted},
      {"mailbox empty: the default decides", {std::nullopt, std::nullopt, placeholders, folder},
       folder + "/inside.txt", false, "sales", "", 0, "", ""},
      {"mailbox empty: not the mailbox folder", {std::nullopt, std::nullopt, placeholders, folder},
       root + "/po/sales/ann/own.txt", false, "sales", "", 2005, "SendMessage", notPermitted},
      {"a postoffice name that climbs", {std::nullopt, 0, root + "/po/%POSTOFFICE%", folder}, root + "/outside.txt",
       false, "..", "", 2005, "SendMessage", notPermitted},
      {"blocked", {0, std::nullopt, folder, ""}, folder + "/inside.txt", false, "", "", 2004, "SendMessage", blocked},
      {"blocked by another value", {2, std::nullopt, "", ""}, folder + "/inside.txt", true, "", "", 2004,
       "SendMessage", blocked},
      {"a folder in place of a file", {}, folder + "/sub", false, "", "", 1000, "Message.EncodeFromFile", nullptr},
      {"a missing file", {std::nullopt, std::nullopt, folder, ""}, folder + "/missing.txt", true, "", "", 1000,
       "Message.EncodeFromFile", nullptr},
      {"an empty file", {}, folder + "/empty.txt", false, "", "", 1000, "Message.EncodeFromFile", nullptr},
  };
  // One peer serves all cases, so a connection made by a refused send would show up in the common
  // transcript.
  Peer peer("scripted");
  int connections = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Must precede the send, which is when the policy reads the settings.
    apply(c.settings);
    // A new object for each case, so no attachment or name is carried over.
    ObjectRef message = messageFor(peer);
    put(message, "Postoffice", c.postoffice);
    put(message, "Mailbox", c.mailbox);
    if (c.listed) {
      // The missing second argument also exercises the optional attachment name.
      call(message, "AddAttachment", {Variant::text(c.file), Variant::missing()});
    } else {
      put(message, "AttachmentFileName", c.file);
      put(message, "Attachmentname", "file.txt");
    }
    Outcome outcome = send(message);
    if (c.errorOffset == 0) {
      // A successful send returns -1; the raised error, if there was one, is printed to explain a
      // failure.
      EXPECT_EQ(outcome.result, -1) << outcome.source << ": " << outcome.description;
      ++connections;
    } else {
      // A raised error leaves no result at all, not even a failure value.
      EXPECT_FALSE(outcome.result.has_value());
      EXPECT_EQ(outcome.number, errorNumber(c.errorOffset));
      EXPECT_EQ(outcome.source, c.source);
      if (c.description != nullptr) {
        EXPECT_EQ(outcome.description, c.description);
      }
      EXPECT_FALSE(outcome.description.empty());
    }
  }
  // Only the permitted sends reached the peer.
  std::vector<std::string> lines = peer.closedTranscript(connections);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "<closed>"), connections);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "DATA"), connections);
  // Puts the component back to its defaults for tests that run later in the same installation.
  zv::reg::deleteKey(zv::reg::Hive::LocalMachine, kKey);
}

// Works on texts alone: no registry value is read and the folders need not exist.
TEST(AttachmentPolicy, FolderFromTheSettings) {
  using zv::webmail::attachmentFolderFrom;
  struct Case {
    const char* path;
    const char* postoffice;
    const char* mailbox;
    const char* folder;
  };
  // "/default" as the result means the path was given up: for an empty name whose placeholder is
  // present, for the names "a/b" and ".", and for an empty path. A name that is empty but not
  // asked for does no harm, as in "/a/%POSTOFFICE%" with no mailbox. In lower case the placeholder
  // still demands a valid name, although it is not replaced.
  const std::vector<Case> cases = {
      {"/a/%POSTOFFICE%/%MAILBOX%", "sales", "ann", "/a/sales/ann"},
      {"/a/%POSTOFFICE%/%MAILBOX%", "", "ann", "/default"},
      {"/a/%POSTOFFICE%", "sales", "", "/a/sales"},
      {"/a/%postoffice%", "sales", "", "/a/%postoffice%"},  // found, but only capitals are replaced
      {"/a/%postoffice%", "", "", "/default"},
      {"/a/%MAILBOX%", "", "a/b", "/default"},
      {"/a/%MAILBOX%", "", ".", "/default"},
      {"", "sales", "ann", "/default"},
      {"/fixed", "", "", "/fixed"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(attachmentFolderFrom(c.path, "/default", c.postoffice, c.mailbox), c.folder) << c.path;
}

}  // namespace
}  // namespace webmailtest
