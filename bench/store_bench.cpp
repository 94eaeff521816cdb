// Message store benchmark: builds a mail folder of 10,000 and of 100,000
// messages of mixed sizes in a temporary installation and times, through
// the folder API, the folder scan, the open with its snapshot, a delivery
// into the index, one flag change and the flag change of every message
// (the steps of a UID STORE 1:*: the change, its commit and the snapshot
// after it).
//
//   store_bench [--new-files | --released | --first-open] [count ...]
//                                                      (default: 10000 100000)
//
// --new-files times only the first open after 1,000 new files and the
// change flag in a folder opened before. --released times only an expunge
// of 1,000 spread messages and a single flag change in a folder whose
// parsed index the process let go before each (as an idle service does),
// and a single flag change and the flag change of every message while a
// session holds the folder's list. --first-open times only the first open
// (as a first SELECT) of a folder of new files without an index, each
// round a folder of its own: wall-clock and the process's CPU (all its
// threads), medians of five.
//
// Figures are wall-clock milliseconds; repeated steps give the median of
// three runs. "parsed again" runs start without the process's kept copy of
// the parsed index, as a new process would.
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/registry_access.h"
#include "platform/registry.h"
#include "store/api/delivery.h"
#include "store/api/mail_folder.h"
#include "store/frame/store_library.h"
#include "store/index/header_read_ahead.h"
#include "store/index/index_document.h"
#include "store/xml/xml_document.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string home;
bool newFilesOnly = false;
bool releasedOnly = false;
bool firstOpenOnly = false;

void makeHome() {
  char pattern[] = "/tmp/store-bench-XXXXXX";
  if (!::mkdtemp(pattern)) {
    perror("mkdtemp");
    exit(1);
  }
  home = pattern;
  ::setenv("ZELVANE_HOME", home.c_str(), 1);
  ::setenv("ZELVANE_REGISTRY", (home + "/registry").c_str(), 1);
  ::setenv("ZELVANE_RUN_DIR", (home + "/run").c_str(), 1);
  ::setenv("ZELVANE_EVENT_LOG", (home + "/logs/events.log").c_str(), 1);
  fs::create_directories(home + "/data/POSTOFFICES");
  fs::create_directories(home + "/logs");
  zv::reg::setString(zv::reg::Hive::LocalMachine, ZV_ROOT_KEY, "Mail Root", home + "/data/POSTOFFICES");
  zv::store::StoreLibrary_Init();
}

std::string messageName(unsigned number) {
  char name[64];
  snprintf(name, sizeof name, "%08X%024X.MAI", number * 2654435761u, number);  // spread over the listing
  return name;
}

// Mostly small messages, some larger ones, a few with attachments.
std::string messageText(unsigned number, std::mt19937& random) {
  unsigned pick = random() % 100;
  size_t bodySize = pick < 60 ? 1000 + random() % 3000 : pick < 90 ? 4000 + random() % 28000 : 32000 + random() % 96000;
  bool attachment = pick >= 90;
  std::string text;
  text += "Received: from mx.example.com by mail.example.org; Tue, 15 Dec 2026 01:02:03 +0100\r\n";
  text += "From: Sender " + std::to_string(number % 97) + " <sender" + std::to_string(number % 97) + "@example.com>\r\n";
  text += "To: user@example.org\r\n";
  text += "Subject: Message number " + std::to_string(number) + "\r\n";
  text += "Date: Mon, 14 Dec 2026 10:00:00 +0000\r\n";
  text += "Message-ID: <" + std::to_string(number) + "@example.com>\r\n";
  if (attachment) text += "Content-Type: multipart/mixed; boundary=\"b\"\r\n";
  if (number % 5 == 0) text += "X-Read: 1\r\n";
  text += "\r\n";
  if (attachment) text += "--b\r\nContent-Type: text/plain\r\n\r\nsee attached\r\n--b\r\nContent-Disposition: attachment; filename=\"a.bin\"\r\n\r\n";
  std::string line(76, 'x');
  line += "\r\n";
  while (text.size() < bodySize) text += line;
  return text;
}

double milliseconds(const std::function<void()>& step) {
  auto start = Clock::now();
  step();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(const std::function<void()>& before, const std::function<void()>& step) {
  std::vector<double> runs;
  for (int i = 0; i < 3; ++i) {
    if (before) before();
    runs.push_back(milliseconds(step));
  }
  std::sort(runs.begin(), runs.end());
  return runs[1];
}

void report(const char* step, double ms) { printf("  %-52s %10.1f ms\n", step, ms); }

void runFolder(unsigned count) {
  std::string folder = home + "/data/POSTOFFICES/P/MAILROOT/M/Inbox";
  fs::remove_all(home + "/data/POSTOFFICES/P");
  fs::create_directories(folder);
  std::mt19937 random(count);
  uint64_t bytes = 0;
  for (unsigned n = 1; n <= count; ++n) {
    std::string text = messageText(n, random);
    bytes += text.size();
    std::ofstream(folder + "/" + messageName(n), std::ios::binary) << text;
  }
  // One message that arrives later, between the others.
  std::string late = messageName(count + 1);
  std::ofstream(folder + "/" + late + ".tmp", std::ios::binary) << messageText(count + 1, random);
  printf("%u messages, %.1f MB\n", count, bytes / 1048576.0);

  using zv::store::MailFolder;
  const auto cold = [] { zv::store::ForgetParsedIndexes(); };
  // 1,000 new files and the change flag in a folder opened before, then the
  // first open of a new session (its \Recent taken, as SELECT does).
  unsigned added = 0;
  const auto dropThousand = [&] {
    for (unsigned n = 0; n < 1000; ++n, ++added)
      std::ofstream(folder + "/" + messageName(count + 2 + added), std::ios::binary)
          << messageText(count + 2 + added, random);
    std::ofstream(folder + "/_CHANGE.DTY") << "changed";
  };
  const auto newFiles = [&] {
    report("open + snapshot after 1,000 new files and the change flag", median(dropThousand, [&] {
             std::vector<uint32_t> taken;
             zv::store::MailFolderOptions options;
             options.takenRecent = &taken;
             MailFolder::open(folder, options)->snapshot();
           }));
  };
  if (releasedOnly) {
    std::unique_ptr<MailFolder> kept = MailFolder::open(folder);
    // The last session gone, the idle release, then a new session's open.
    const auto letGo = [&] {
      kept.reset();
      zv::store::ReleaseParsedIndexes();
      kept = MailFolder::open(folder);
    };
    for (unsigned round = 1; round <= 3; ++round) {
      {
        MailFolder::Change change(*kept);
        const zv::store::FolderSnapshotPtr now = change.snapshot();
        const size_t step = std::max<size_t>(1, now->count() / 1000);
        for (size_t i = round; i < now->count(); i += step) change.setFlags(now->messages()[i].id, "\\DELETED");
        change.commit();
      }
      letGo();
      size_t removed = 0;
      double replyMs = 0;
      const auto started = Clock::now();
      const double ms = milliseconds([&] {
        {
          // As the service answers: the files go after the reply.
          MailFolder::Change change(*kept);
          change.snapshot();
          removed = change.expunge().size();
          change.deferRemovals();
          change.commit();
          kept->snapshot();
          replyMs = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        }
      });
      char title[96];
      snprintf(title, sizeof title, "expunge of %zu after the parsed index went, round %u", removed, round);
      report(title, replyMs);
      printf("    with its files removed: %.1f ms\n", ms);
      zv::store::WaitForSetAsideRemovals();
    }
    const std::string target = messageName(count / 2);
    // The second time a session holds the folder's list (its view): the
    // list outlives the parsed index, and the change has the list alone.
    struct FlagRow {
      bool listHeld;
      const char* title;
      const char* flag;
    };
    for (const FlagRow& row : {FlagRow{false, "one flag change after the parsed index went", "\\Answered"},
                               FlagRow{true, "one flag change, the list held, the parsed index gone", "\\Seen"}}) {
      for (unsigned round = 1; round <= 3; ++round) {
        zv::store::FolderSnapshotPtr held = row.listHeld ? kept->snapshot() : nullptr;
        letGo();
        held.reset();
        char title[96];
        snprintf(title, sizeof title, "%s, round %u", row.title, round);
        report(title, milliseconds([&] {
                 MailFolder::Change change(*kept);
                 change.setFlags(target, round % 2 ? row.flag : "");
                 change.commit();
               }));
      }
    }
    // Every message's flags while a session holds the list, as a UID STORE
    // 1:* of a session opened after the idle release does it.
    for (unsigned round = 1; round <= 3; ++round) {
      zv::store::FolderSnapshotPtr held = kept->snapshot();
      letGo();
      const bool seen = round % 2 == 1;
      char title[96];
      snprintf(title, sizeof title, "flags of all, the list held, the parsed index gone, round %u", round);
      report(title, milliseconds([&] {
               MailFolder::Change change(*kept);
               const zv::store::FolderSnapshotPtr now = change.snapshot();
               for (const zv::store::FolderMessage& message : now->messages())
                 change.setFlags(message.id, seen ? "\\SEEN" : "", seen);
               change.commit();
               kept->snapshot();
             }));
      held.reset();
    }
    fs::remove_all(home + "/data/POSTOFFICES/P");
    return;
  }
  if (firstOpenOnly) {
    // The files hard-linked into a new mailbox's Inbox each round, with the
    // change flag a delivery leaves.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().extension() == ".MAI") names.push_back(entry.path().filename().string());
    const auto processCpu = [] {
      timespec now{};
      ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
      return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
    };
    std::vector<double> wall, cpu;
    for (unsigned round = 0; round <= 5; ++round) {
      const std::string fresh = home + "/data/POSTOFFICES/P/MAILROOT/N" + std::to_string(round) + "/Inbox";
      fs::create_directories(fresh);
      for (const std::string& name : names) fs::create_hard_link(folder + "/" + name, fresh + "/" + name);
      std::ofstream(fresh + "/_CHANGE.DTY") << "changed";
      const double cpuBefore = processCpu();
      const auto started = Clock::now();
      {
        std::vector<uint32_t> taken;
        zv::store::MailFolderOptions options;
        options.takenRecent = &taken;
        MailFolder::open(fresh, options)->snapshot();
      }
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
      // The first round warms the process up.
      if (round > 0) {
        wall.push_back(ms);
        cpu.push_back(processCpu() - cpuBefore);
      }
      cold();
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    report("first open of a folder of new files, wall", wall[wall.size() / 2]);
    report("first open of a folder of new files, CPU", cpu[cpu.size() / 2]);
    fs::remove_all(home + "/data/POSTOFFICES/P");
    return;
  }
  if (newFilesOnly) {
    MailFolder::open(folder)->snapshot();
    newFiles();
    fs::remove_all(home + "/data/POSTOFFICES/P");
    return;
  }
  cold();
  std::unique_ptr<MailFolder> scanned = MailFolder::at(folder);
  report("full rescan of a cold folder (no index)", milliseconds([&] { scanned->rescan(); }));
  {
    // The same with every header read by the scan itself.
    zv::store::SetHeaderReadAheadLimit(1);
    fs::remove(folder + "/_index.xml");
    cold();
    std::unique_ptr<MailFolder> alone = MailFolder::at(folder);
    report("full rescan of a cold folder, headers one at a time", milliseconds([&] { alone->rescan(); }));
    zv::store::SetHeaderReadAheadLimit(0);
  }
  struct stat info {};
  ::stat((folder + "/_index.xml").c_str(), &info);
  printf("  (index file %.1f MB)\n", info.st_size / 1048576.0);
  report("rescan, nothing changed, index parsed again", median(cold, [&] { scanned->rescan(); }));
  report("rescan, nothing changed, parsed index kept", median(nullptr, [&] { scanned->rescan(); }));

  {
    // The index document written out: by the store's writer, by libxml2's,
    // and saved to a file (serialized, written and synced).
    zv::store::xml::XmlDocumentRef document(zv::store::CreateIndexDocument(""));
    zv::store::LoadIndexFile(document.get(), folder + "/_index.xml");
    report("index serialized", median(nullptr, [&] { document->SaveText(); }));
    report("index serialized by libxml2", median(nullptr, [&] { document->SaveTextWithLibrary(); }));
    const std::string copy = home + "/index-copy.xml";
    report("index saved to a file", median(nullptr, [&] { zv::store::SaveIndexFile(document.get(), copy); }));
    fs::remove(copy);
  }
  report("open + snapshot, index parsed again", median(cold, [&] { MailFolder::open(folder)->snapshot(); }));
  report("open + snapshot, parsed index kept", median(nullptr, [&] { MailFolder::open(folder)->snapshot(); }));
  std::unique_ptr<MailFolder> kept = MailFolder::open(folder);
  report("refresh of an unchanged folder (folder kept)", median(nullptr, [&] { kept->refresh(); }));

  fs::rename(folder + "/" + late + ".tmp", folder + "/" + late);
  WriteRegistryDword(ZV_ROOT_KEY, "Store Event Notification Mode", 4);
  WriteRegistryDword(ZV_ROOT_KEY "\\Providers\\Store", "Index Injection Size Limit", 1u << 20);
  zv::store::ForgetDeliverySettings();
  cold();
  report("delivery into the index (mode 4), index parsed again",
         milliseconds([&] { zv::store::AnnounceDeliveredMessage(folder, late, "", true); }));
  report("delivery of a known file again (no change)",
         median(nullptr, [&] { zv::store::AnnounceDeliveredMessage(folder, late, "", true); }));
  unsigned flip = 0;
  const std::string target = messageName(count / 2);
  report("one flag change (lock, save)", median(nullptr, [&] {
           MailFolder::Change change(*kept);
           change.setFlags(target, flip++ % 2 ? "\\Answered" : "");
           change.commit();
         }));

  // Every message's flags, as UID STORE 1:* +FLAGS (\Seen) does it.
  for (int round = 0; round < 3; ++round) {
    const bool seen = round % 2 == 0;
    double changeMs = 0, commitMs = 0, snapshotMs = 0;
    const auto started = Clock::now();
    {
      MailFolder::Change change(*kept);
      changeMs = milliseconds([&] {
        const zv::store::FolderSnapshotPtr now = change.snapshot();
        for (const zv::store::FolderMessage& message : now->messages())
          change.setFlags(message.id, seen ? "\\SEEN" : "", seen);
      });
      commitMs = milliseconds([&] { change.commit(); });
    }
    snapshotMs = milliseconds([&] { kept->snapshot(); });
    const double replyMs = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    char title[96];
    snprintf(title, sizeof title, "flags of all, round %d", round + 1);
    report(title, replyMs);
    printf("    change %.1f, commit %.1f, snapshot %.1f ms\n", changeMs, commitMs, snapshotMs);
  }
  // EXPUNGE of a tenth of the folder, spread over it: the marks are one
  // commit (not timed), the removal is the change, its commit (the save and
  // the files' removal) and the snapshot after it.
  {
    MailFolder::Change change(*kept);
    const zv::store::FolderSnapshotPtr now = change.snapshot();
    for (size_t i = 0; i < now->count(); i += 10) change.setFlags(now->messages()[i].id, "\\DELETED");
    change.commit();
  }
  zv::store::WaitForSetAsideRemovals();
  double expungeMs = 0, commitMs = 0, snapshotMs = 0;
  size_t removed = 0;
  {
    MailFolder::Change change(*kept);
    expungeMs = milliseconds([&] {
      change.snapshot();
      removed = change.expunge().size();
    });
    commitMs = milliseconds([&] { change.commit(); });
  }
  snapshotMs = milliseconds([&] { kept->snapshot(); });
  char title[96];
  snprintf(title, sizeof title, "expunge of %zu spread over the folder", removed);
  report(title, expungeMs + commitMs + snapshotMs);
  printf("    expunge %.1f, commit %.1f, snapshot %.1f ms; files removed after: %.1f ms\n", expungeMs, commitMs,
         snapshotMs, milliseconds([] { zv::store::WaitForSetAsideRemovals(); }));
  newFiles();
  fs::remove_all(home + "/data/POSTOFFICES/P");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<unsigned> counts;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--new-files") == 0)
      newFilesOnly = true;
    else if (std::strcmp(argv[i], "--released") == 0)
      releasedOnly = true;
    else if (std::strcmp(argv[i], "--first-open") == 0)
      firstOpenOnly = true;
    else
      counts.push_back(static_cast<unsigned>(strtoul(argv[i], nullptr, 10)));
  if (counts.empty()) counts = {10000, 100000};
  makeHome();
  printf("store_bench on %u cores\n", std::thread::hardware_concurrency());
  for (unsigned count : counts) runFolder(count);
  fs::remove_all(home);
  return 0;
}
