// Message store benchmark: builds a mail folder of 10,000 and of 100,000
// messages of mixed sizes in a temporary installation and times the folder
// scan, the open with its sorted view, a delivery and a flag update.
//
//   store_bench [count ...]      (default: 10000 100000)
//
// Figures are wall-clock milliseconds; repeated steps give the median of
// three runs. "parsed again" runs start without the process's kept copy of
// the parsed index, as a new process would.
#include <sys/stat.h>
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
#include "store/folder_scan.h"
#include "store/index_record.h"
#include "store/store_index.h"
#include "store/store_library.h"
#include "store/xml/parsed_cache.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string home;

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

struct Record {
  std::unique_ptr<STOREINDEXTYPE> index = std::make_unique<STOREINDEXTYPE>();
  Record() {
    memset(index.get(), 0, sizeof *index);
    zv::store::StoreIndexInit(index.get());
    strcpy(index->Postoffice, "P");
    strcpy(index->Mailbox, "M");
    strcpy(index->FolderPath, "Inbox");
    zv::store::StoreIndex_SetPaths(index.get());
  }
  ~Record() { zv::store::StoreIndexRelease(index.get()); }
};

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

  zv::store::xml::ClearParsedDocumentCache();
  report("full rescan of a cold folder (no index)", milliseconds([&] { zv::store::ScanFolders(folder.c_str(), 0, 0); }));
  struct stat info {};
  ::stat((folder + "/_index.xml").c_str(), &info);
  printf("  (index file %.1f MB)\n", info.st_size / 1048576.0);
  report("rescan, nothing changed, index parsed again",
         median([] { zv::store::xml::ClearParsedDocumentCache(); }, [&] { zv::store::ScanFolders(folder.c_str(), 0, 0); }));
  report("rescan, nothing changed, parsed index kept",
         median(nullptr, [&] { zv::store::ScanFolders(folder.c_str(), 0, 0); }));

  report("open + sorted view, index parsed again", median([] { zv::store::xml::ClearParsedDocumentCache(); }, [&] {
           Record record;
           zv::store::StoreIndex_Open(record.index.get(), zv::store::ZV_STOREINDEX_CACHED);
         }));
  report("open + sorted view, parsed index kept", median(nullptr, [&] {
           Record record;
           zv::store::StoreIndex_Open(record.index.get(), zv::store::ZV_STOREINDEX_CACHED);
         }));
  {
    Record record;
    zv::store::StoreIndex_Open(record.index.get(), zv::store::ZV_STOREINDEX_CACHED);
    report("second open of an unchanged index (record kept)",
           median(nullptr, [&] { zv::store::StoreIndex_Open(record.index.get(), zv::store::ZV_STOREINDEX_CACHED); }));
  }

  fs::rename(folder + "/" + late + ".tmp", folder + "/" + late);
  zv::store::xml::ClearParsedDocumentCache();
  report("Direct_StoreIndex_InsertItem, index parsed again",
         milliseconds([&] { zv::store::Direct_StoreIndex_InsertItem("P", "M", "Inbox", late.c_str()); }));
  unsigned flip = 0;
  std::string target = messageName(count / 2);
  report("Direct_StoreIndex_InsertItem of a known file (no change)",
         median(nullptr, [&] { zv::store::Direct_StoreIndex_InsertItem("P", "M", "Inbox", late.c_str()); }));
  report("Direct_StoreIndex_UpdateItem +/-\\Flagged (lock, save)", median(nullptr, [&] {
           zv::store::Direct_StoreIndex_UpdateItem("P", "M", "Inbox", target.c_str(),
                                                   flip++ % 2 ? "-\\Flagged" : "+\\Flagged");
         }));
  {
    Record record;
    zv::store::StoreIndex_Open(record.index.get(), zv::store::ZV_STOREINDEX_CACHED);
    auto summary = std::make_unique<StoreItemSummary>();
    report("flag update on an open record + StoreIndex_Commit", median(nullptr, [&] {
             memset(summary.get(), 0, sizeof *summary);
             zv::store::GetStoreItemByMessageID(record.index.get(), target.c_str(), 0, summary.get());
             strcat(summary->Flags, flip++ % 2 ? " \\Answered" : "");
             zv::store::SetStoreItemByMessageID(record.index.get(), target.c_str(), 1, summary.get());
             record.index->Dirty = 1;
             zv::store::StoreIndex_Commit(record.index.get());
           }));
  }
  fs::remove_all(home + "/data/POSTOFFICES/P");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<unsigned> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(static_cast<unsigned>(strtoul(argv[i], nullptr, 10)));
  if (counts.empty()) counts = {10000, 100000};
  makeHome();
  printf("store_bench on %u cores\n", std::thread::hardware_concurrency());
  for (unsigned count : counts) runFolder(count);
  fs::remove_all(home);
  return 0;
}
