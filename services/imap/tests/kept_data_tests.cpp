// What the service keeps of indexes and message files for later sessions:
// nothing of message files with `Message Cache Size` 0, and nothing at all
// once the process went `Cache Idle Time` seconds without a session. The
// service runs in this process, so its caches can be looked at.
#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "services/imap/envelope_cache.h"
#include "services/imap/imap_settings.h"
#include "services/imap/kept_data.h"
#include "services/imap/message_view.h"
#include "services/imap/tests/imap_test_support.h"
#include "services/runtime/service_shell.h"
#include "store/api/mail_folder.h"
#include "store/api/message_file_listing.h"
#include "testsupport/files.h"

using namespace zv::imap;

using namespace zv::runtime;

namespace imaptest {
namespace {

namespace fs = std::filesystem;

const std::string kMessage =
    "From: Ann <ann@example.test>\r\nTo: Bob <bob@example.test>\r\nSubject: kept\r\n"
    "Date: Mon, 7 Jun 2021 10:00:00 +0000\r\n\r\nbody\r\n";

size_t messageCacheEntries() { return zv::imap::EnvelopeCacheEntries() + zv::imap::MessageView::SharedCacheEntries(); }

struct KeptCase {
  const char* name;
  unsigned messageCacheMegabytes;
  unsigned idleSeconds;
  bool messagesKeptDuringSession;
  bool releasedAfterSessions;
};

const KeptCase kCases[] = {
    {"kept, then released when idle", 128, 1, true, true},
    {"no message cache, kept indexes stay", 0, 0, false, false},
};

TEST(ImapKeptDataTest, WhatTheServiceKeepsFollowsItsSettings) {
  for (const KeptCase& c : kCases) {
    SCOPED_TRACE(c.name);
    ResetConfiguration();
    SetImapDword("Message Cache Size", c.messageCacheMegabytes);
    SetImapDword("Cache Idle Time", c.idleSeconds);
    const int port = ListenOnFreePort();
    ASSERT_TRUE(RemoveMailboxDirectory());
    fs::create_directories(MailboxDirectory() + "/Inbox");
    for (const char* name : {"1.MAI", "2.MAI", "3.MAI"})
      testsupport::WriteBytes(MailboxDirectory() + "/Inbox/" + name, kMessage);
    zv::imap::ClearEnvelopes();
    zv::imap::MessageView::ClearSharedCaches();
    InProcessService service;
    {
      ImapConnection connection;
      ASSERT_FALSE(ConnectGreeted(connection, port).empty());
      EXPECT_EQ(LastLine(connection.command("a1", kAliceLogin)), "a1 OK LOGIN completed\r\n");
      EXPECT_EQ(LastLine(connection.command("a2", "SELECT INBOX")), "a2 OK [READ-WRITE] SELECT completed\r\n");
      EXPECT_EQ(LastLine(connection.command("a3", "FETCH 1:* (ENVELOPE RFC822.SIZE)")), "a3 OK FETCH command completed\r\n");
      EXPECT_EQ(messageCacheEntries() > 0, c.messagesKeptDuringSession);
      EXPECT_GT(zv::store::KeptIndexDocumentCount() + zv::store::MessageFileSnapshots().Listings, 0u);
      connection.command("a4", "LOGOUT");
      EXPECT_TRUE(connection.closedWithin(10000));
    }
    if (c.releasedAfterSessions) {
      EXPECT_TRUE(WaitFor(
          [] {
            return messageCacheEntries() == 0 && zv::store::KeptIndexDocumentCount() == 0 &&
                   zv::store::MessageFileSnapshots().Listings == 0;
          },
          60000));
    } else {
      EXPECT_GT(zv::store::KeptIndexDocumentCount(), 0u);
    }
    service.stop();
  }
  // Later tests of this process keep the default bounds.
  IMAPOptions() = IMAPSettings{};
  zv::imap::ApplyMessageCacheBudget();
}

// An Inbox of the given files under a small message cache and a long idle
// time (or the default one), nothing of it kept in the process yet; port is
// the service's.
bool FreshKeptInbox(std::initializer_list<const char*> names, int& port, bool longIdleTime = true) {
  ResetConfiguration();
  SetImapDword("Message Cache Size", 128);
  if (longIdleTime) SetImapDword("Cache Idle Time", 600);
  port = ListenOnFreePort();
  if (!RemoveMailboxDirectory()) return false;
  fs::create_directories(MailboxDirectory() + "/Inbox");
  for (const char* name : names) testsupport::WriteBytes(MailboxDirectory() + "/Inbox/" + name, kMessage);
  zv::imap::ClearEnvelopes();
  zv::imap::MessageView::ClearSharedCaches();
  zv::store::ForgetParsedIndexes();
  return true;
}

void LoggedInWithInboxSelected(ImapConnection& connection, int port, const std::string& tag) {
  ASSERT_FALSE(ConnectGreeted(connection, port).empty());
  EXPECT_EQ(LastLine(connection.command(tag + "l", kAliceLogin)), tag + "l OK LOGIN completed\r\n");
  EXPECT_EQ(LastLine(connection.command(tag + "s", "SELECT INBOX")), tag + "s OK [READ-WRITE] SELECT completed\r\n");
}

// With a long idle time, the bulky part goes a moment after the last
// session (message files worked out, parsed indexes, listings) and the
// folder's message list stays, packed: the next session sees the state the
// last one left (every UID and flag) and changes it, and two sessions of
// the folder see each other's changes.
TEST(ImapKeptDataTest, AFolderReleasedAfterItsLastSessionStillShowsItsState) {
  int port = 0;
  ASSERT_TRUE(FreshKeptInbox({"1.MAI", "2.MAI", "3.MAI"}, port));
  InProcessService service;
  const auto selected = [port](ImapConnection& connection, const std::string& tag) {
    LoggedInWithInboxSelected(connection, port, tag);
  };
  const auto has = [](const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != l.npos; });
  };
  // The untagged lines without \Recent, which only the first session has.
  const auto state = [](std::vector<std::string> lines) {
    lines.pop_back();
    for (std::string& line : lines) {
      for (size_t at; (at = line.find("\\Recent")) != line.npos;) line.erase(at, 7);
      for (size_t at; (at = line.find(" )")) != line.npos || (at = line.find("( ")) != line.npos;)
        line.erase(at + (line[at] == '(' ? 1 : 0), 1);
    }
    return lines;
  };
  std::vector<std::string> left;
  {
    ImapConnection first;
    selected(first, "a");
    first.command("a1", "FETCH 1:* (ENVELOPE RFC822.SIZE)");
    EXPECT_EQ(LastLine(first.command("a2", "STORE 2 +FLAGS (\\Flagged)")), "a2 OK STORE Command Completed\r\n");
    left = state(first.command("a4", "FETCH 1:* (UID FLAGS)"));
    EXPECT_EQ(left.size(), 3u);
    EXPECT_GT(messageCacheEntries(), 0u);
    first.command("a3", "LOGOUT");
    EXPECT_TRUE(first.closedWithin(10000));
  }
  EXPECT_TRUE(WaitFor(
      [] {
        return messageCacheEntries() == 0 && zv::store::KeptIndexDocumentCount() == 0 &&
               zv::store::MessageFileSnapshots().Listings == 0;
      },
      60000));
  EXPECT_GT(zv::store::SharedSnapshotCount(), 0u);
  {
    ImapConnection second, third;
    selected(second, "b");
    selected(third, "c");
    EXPECT_EQ(state(second.command("b0", "FETCH 1:* (UID FLAGS)")), left);
    const auto flags = second.command("b1", "FETCH 1:* (FLAGS)");
    EXPECT_TRUE(has(flags, "* 2 FETCH (FLAGS (\\Flagged))")) << LastLine(flags);
    EXPECT_FALSE(has(flags, "* 1 FETCH (FLAGS (\\Flagged))"));
    // The first change after the documents went reads the index again.
    EXPECT_EQ(LastLine(second.command("b2", "STORE 3 +FLAGS.SILENT (\\Seen)")), "b2 OK STORE Command Completed\r\n");
    const auto seen = third.command("c1", "NOOP");
    EXPECT_TRUE(has(seen, "* 3 FETCH (FLAGS (\\Seen")) << testing::PrintToString(seen);
    EXPECT_EQ(LastLine(third.command("c2", "STORE 1 +FLAGS.SILENT (\\Answered)")), "c2 OK STORE Command Completed\r\n");
    const auto answered = second.command("b3", "NOOP");
    EXPECT_TRUE(has(answered, "* 1 FETCH (FLAGS (\\Answered")) << testing::PrintToString(answered);
    second.command("b4", "LOGOUT");
    third.command("c3", "LOGOUT");
  }
  service.stop();
  IMAPOptions() = IMAPSettings{};
  zv::imap::ApplyMessageCacheBudget();
}

// With the default idle time, a few seconds without a session take the
// folder's message list too: nothing of the folder is left in the process,
// and the next session reads it again with every UID and flag.
TEST(ImapKeptDataTest, WithTheDefaultIdleTimeNothingOfTheFolderStaysAndItIsReadAgain) {
  int port = 0;
  ASSERT_TRUE(FreshKeptInbox({"1.MAI", "2.MAI", "3.MAI"}, port, false));
  InProcessService service;
  const auto uidsAndFlags = [](ImapConnection& connection, const std::string& tag) {
    std::vector<std::string> lines = connection.command(tag, "FETCH 1:* (UID FLAGS)");
    lines.pop_back();
    for (std::string& line : lines)
      for (size_t at; (at = line.find(" \\Recent")) != line.npos || (at = line.find("\\Recent")) != line.npos;)
        line.erase(at, line[at] == ' ' ? 8 : 7);
    return lines;
  };
  std::vector<std::string> left;
  {
    ImapConnection first;
    LoggedInWithInboxSelected(first, port, "a");
    first.command("a1", "FETCH 1:* (ENVELOPE RFC822.SIZE)");
    EXPECT_EQ(LastLine(first.command("a2", "STORE 2 +FLAGS (\\Flagged)")), "a2 OK STORE Command Completed\r\n");
    left = uidsAndFlags(first, "a3");
    ASSERT_EQ(left.size(), 3u);
    EXPECT_GT(zv::store::SharedSnapshotCount(), 0u);
    first.command("a4", "LOGOUT");
    EXPECT_TRUE(first.closedWithin(10000));
  }
  EXPECT_TRUE(WaitFor(
      [] {
        return messageCacheEntries() == 0 && zv::store::KeptIndexDocumentCount() == 0 &&
               zv::store::MessageFileSnapshots().Listings == 0 && zv::store::SharedSnapshotCount() == 0;
      },
      60000));
  {
    ImapConnection second;
    LoggedInWithInboxSelected(second, port, "b");
    EXPECT_EQ(uidsAndFlags(second, "b1"), left);
    second.command("b2", "LOGOUT");
  }
  service.stop();
  IMAPOptions() = IMAPSettings{};
  zv::imap::ApplyMessageCacheBudget();
}

// An EXPUNGE after the parsed index went (made on the folder's list): the
// messages it leaves keep their UIDs in a service started anew.
TEST(ImapKeptDataTest, AnExpungeAfterTheIndexWentKeepsTheOtherUidsAcrossARestart) {
  int port = 0;
  ASSERT_TRUE(FreshKeptInbox({"1.MAI", "2.MAI", "3.MAI", "4.MAI", "5.MAI", "6.MAI"}, port));
  const auto selected = [port](ImapConnection& connection, const std::string& tag) {
    LoggedInWithInboxSelected(connection, port, tag);
  };
  std::vector<std::string> uidsBefore;
  {
    InProcessService service;
    {
      ImapConnection first;
      selected(first, "a");
      uidsBefore = first.command("a1", "FETCH 1:* (UID)");
      EXPECT_EQ(LastLine(first.command("a2", "STORE 2,5 +FLAGS.SILENT (\\Deleted)")), "a2 OK STORE Command Completed\r\n");
      first.command("a3", "LOGOUT");
      EXPECT_TRUE(first.closedWithin(10000));
    }
    EXPECT_TRUE(WaitFor([] { return zv::store::KeptIndexDocumentCount() == 0; }, 60000));
    ImapConnection second;
    selected(second, "b");
    const auto expunged = second.command("b1", "EXPUNGE");
    EXPECT_EQ(expunged, (std::vector<std::string>{"* 2 EXPUNGE\r\n", "* 4 EXPUNGE\r\n", "* 4 EXISTS\r\n",
                                               "b1 OK EXPUNGE completed\r\n"}));
    second.command("b2", "LOGOUT");
    EXPECT_TRUE(second.closedWithin(10000));
    service.stop();
  }
  ASSERT_EQ(uidsBefore.size(), 7u);
  std::vector<std::string> wanted;
  for (size_t i : {0, 2, 3, 5}) {
    // "* n FETCH (UID u)": numbered again, the UID as it was.
    const std::string& line = uidsBefore[i];
    wanted.push_back("* " + std::to_string(wanted.size() + 1) + line.substr(line.find(' ', 2)));
  }
  wanted.push_back("c1 OK FETCH command completed\r\n");
  zv::store::ForgetParsedIndexes();
  InProcessService restarted;
  ImapConnection third;
  selected(third, "c");
  EXPECT_EQ(third.command("c1", "FETCH 1:* (UID)"), wanted);
  third.command("c2", "LOGOUT");
  restarted.stop();
  IMAPOptions() = IMAPSettings{};
  zv::imap::ApplyMessageCacheBudget();
}

// A STORE after the parsed index went (made on the folder's list, nothing
// of the index parsed): a service started anew shows the same flags.
TEST(ImapKeptDataTest, AStoreAfterTheIndexWentIsReadBackAfterARestart) {
  int port = 0;
  ASSERT_TRUE(FreshKeptInbox({"1.MAI", "2.MAI", "3.MAI", "4.MAI", "5.MAI"}, port));
  const auto selected = [port](ImapConnection& connection, const std::string& tag) {
    LoggedInWithInboxSelected(connection, port, tag);
  };
  std::vector<std::string> shown;
  {
    InProcessService service;
    {
      ImapConnection first;
      selected(first, "a");
      first.command("a1", "LOGOUT");
      EXPECT_TRUE(first.closedWithin(10000));
    }
    EXPECT_TRUE(WaitFor([] { return zv::store::KeptIndexDocumentCount() == 0; }, 60000));
    ImapConnection second;
    selected(second, "b");
    EXPECT_EQ(second.command("b1", "STORE 2 +FLAGS (\\Flagged \\Answered)"),
              (std::vector<std::string>{"* 2 FETCH (FLAGS (\\Flagged \\Answered) UID 2)\r\n",
                                        "b1 OK STORE Command Completed\r\n"}));
    EXPECT_EQ(LastLine(second.command("b2", "UID STORE 4 +FLAGS.SILENT (\\Seen)")), "b2 OK UID command completed\r\n");
    EXPECT_EQ(LastLine(second.command("b3", "STORE 2 -FLAGS.SILENT (\\Answered)")), "b3 OK STORE Command Completed\r\n");
    EXPECT_EQ(zv::store::KeptIndexDocumentCount(), 0u);
    shown = second.command("b4", "FETCH 1:* (FLAGS)");
    second.command("b5", "LOGOUT");
    EXPECT_TRUE(second.closedWithin(10000));
    service.stop();
  }
  ASSERT_EQ(shown.size(), 6u);
  EXPECT_EQ(shown[1], "* 2 FETCH (FLAGS (\\Flagged))\r\n");
  EXPECT_EQ(shown[3], "* 4 FETCH (FLAGS (\\Seen))\r\n");
  shown.back() = "c1 OK FETCH command completed\r\n";
  zv::store::ForgetParsedIndexes();
  InProcessService restarted;
  ImapConnection third;
  selected(third, "c");
  EXPECT_EQ(third.command("c1", "FETCH 1:* (FLAGS)"), shown);
  third.command("c2", "LOGOUT");
  restarted.stop();
  IMAPOptions() = IMAPSettings{};
  zv::imap::ApplyMessageCacheBudget();
}

// What the process keeps of message files (envelopes, the views of files,
// the folders' sizes) takes no more of the heap than the bytes each table
// is given, each table filled far past its bound. The heap is the C
// library's; the sanitizer build's allocator does not count there.
#if !defined(__SANITIZE_ADDRESS__)
size_t heapInUse() { return ::mallinfo2().uordblks; }

TEST(ImapKeptDataTest, EachTableOfMessageFilesTakesNoMoreHeapThanItsBytesAndGivesItAllBack) {
  constexpr size_t kBound = size_t{256} << 10;
  const std::string folder = HomePath("kept-bounds");
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::vector<std::string> names;
  for (unsigned i = 0; i < 3000; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "%032X.MAI", i * 2654435761u);
    names.emplace_back(name);
    testsupport::WriteBytes(folder + "/" + name, "From: a\r\nX-Read: 0\r\nSubject: s\r\n\r\nbody\r\n");
  }
  struct stat file {};
  ASSERT_EQ(::stat((folder + "/" + names[0]).c_str(), &file), 0);
  const struct {
    const char* name;
    std::function<void(const std::string& name, unsigned i)> keep;
  } cases[] = {
      {"envelopes", [&](const std::string& name, unsigned) {
         zv::imap::StoreEnvelope(folder + "/" + name, file, std::string(300, 'e'));
       }},
      {"short envelopes", [&](const std::string& name, unsigned) {
         zv::imap::StoreEnvelope(folder + "/" + name, file, "NIL");
       }},
      {"views of files", [&](const std::string& name, unsigned) {
         zv::imap::MessageView view;
         ASSERT_TRUE(view.open(folder + "/" + name));
         EXPECT_GT(view.size(), 0u);
       }},
      {"sizes", [&](const std::string& name, unsigned i) {
         zv::imap::MessageView::KeepMessageSize(folder + "/" + name, 9, i + 1, 100);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    zv::imap::ClearEnvelopes();
    zv::imap::MessageView::ClearSharedCaches();
    zv::imap::SetEnvelopeCacheBytes(kBound);
    zv::imap::MessageView::SetSharedCacheBytes(kBound, kBound);
    // The most the heap held at any point (the sizes are emptied when full).
    const size_t before = heapInUse();
    size_t grown = 0;
    for (unsigned i = 0; i < names.size(); ++i) {
      c.keep(names[i], i);
      grown = std::max(grown, heapInUse() - before);
    }
    EXPECT_LE(grown, kBound + kBound / 16);
    EXPECT_GE(grown, kBound / 2);  // the table was full
    // Emptied, a table keeps none of its room (a map's buckets included;
    // the first case also makes what lasts, the caches themselves).
    zv::imap::ClearEnvelopes();
    zv::imap::MessageView::ClearSharedCaches();
    EXPECT_LE(heapInUse() - before, size_t{16} << 10);
  }
  zv::imap::ClearEnvelopes();
  zv::imap::MessageView::ClearSharedCaches();
  IMAPOptions() = IMAPSettings{};
  zv::imap::ApplyMessageCacheBudget();
  fs::remove_all(folder);
}
#endif

}  // namespace
}  // namespace imaptest
