// List connector benchmark: one posting to a list of 100, 1,000 and 10,000
// members in a throw-away installation with the tab-delimited list backend.
// zvlsc -debug runs with `Outgoing Poll Interval` 0 (the collector sweeps
// without waiting, so the figures are the delivery thread's) and its logs
// off. For each size it prints the inbound items written, items per second
// and the total time from the drop of the posting until the outgoing item
// is gone, and the bytes written into LS/Inbound. The collector's pause
// after each claimed item (until its thread has taken it, 500 ms at most)
// does not delay that item's delivery and is printed on its own line. A
// last run posts to a list of the largest
// size whose footer names the member, so every member gets a copy of its own.
//
//   list_posting_bench [largest]     default: 10000
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "providers/interfaces/lists/list_records.h"
#include "testsupport/files.h"
#include "testsupport/libraries.h"
#include "testsupport/processes.h"
#include "testsupport/service_process.h"
#include "testsupport/temp_home.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using zv::reg::Hive;

constexpr const char* kRoot = "SOFTWARE\\Zelvane\\Zelvane";
constexpr const char* kLSKey = "SOFTWARE\\Zelvane\\Zelvane\\CONNECTORS\\LS";
constexpr const char* kPostoffice = "bench.test";

template <size_t N>
void put(char (&field)[N], const std::string& text) {
  std::snprintf(field, N, "%s", text.c_str());
}

uint64_t folderBytes(const std::string& folder) {
  uint64_t total = 0;
  std::error_code ignored;
  for (const auto& entry : fs::recursive_directory_iterator(folder, ignored))
    if (entry.is_regular_file()) total += entry.file_size();
  return total;
}

size_t commandFiles(const std::string& folder) {
  size_t count = 0;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored))
    if (entry.is_regular_file()) ++count;
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  const int largest = argc > 1 ? std::atoi(argv[1]) : 10000;
  testsupport::TempHome home("ls-bench", {"registry", "run", "logs", "config", "queues"});
  const std::string root = home.root();
  testsupport::LinkLibraries(root + "/app", {ZV_APP_DIR});
  fs::create_directories(root + "/config/POSTOFFICES/" + std::string(kPostoffice));
  zv::reg::setString(Hive::LocalMachine, kRoot, "Application Directory", root + "/app");
  zv::reg::setString(Hive::LocalMachine, kRoot, "Configuration Directory", root + "/config");
  zv::reg::setString(Hive::LocalMachine, std::string(kRoot) + "\\CONNECTORS", "Connector Root Directory",
                     root + "/queues");
  zv::reg::setDword(Hive::LocalMachine, kLSKey, "Outgoing Poll Interval", 0);
  testsupport::SelectProvider(std::string(kRoot) + "\\Connectors\\LS\\Providers\\Configuration", "ZVAILSTD.DLL");

  void* library = testsupport::OpenLibraryOrDie(ZV_APP_DIR "/ZVAILSTD.so");
  auto listAdd = reinterpret_cast<int (*)(ListRecord*)>(testsupport::ExportOrDie(library, "ListAdd"));
  auto memberAdd = reinterpret_cast<int (*)(ListMemberRecord*)>(testsupport::ExportOrDie(library, "ListMemberAdd"));

  std::string body;
  while (body.size() < 4000) body += "A line of the posting that every member of the list receives.\r\n";

  // A footer that names the member: one rewritten copy per member.
  const std::string annotations = root + "/config/POSTOFFICES/" + std::string(kPostoffice) + "/Annotations";
  fs::create_directories(annotations);
  testsupport::WriteBytes(annotations + "/personal-FOOTER.TXT", "Sent to [ZV_MEMBER_EMAIL] by [ZV_LIST]\r\n");
  std::vector<std::pair<int, bool>> runs;
  for (int members = 100; members <= largest; members *= 10) runs.push_back({members, false});
  runs.push_back({largest, true});

  std::printf("%-9s %-13s %8s %12s %10s %14s\n", "members", "footer", "items", "items/s", "total s", "bytes written");
  for (const auto& [members, personal] : runs) {
    const std::string name = (personal ? "personal" : "list") + std::to_string(members);
    ListRecord list{};
    put(list.ListName, name);
    put(list.AccountName, kPostoffice);
    put(list.ModeratorAddress, "[SMTP:moderator@bench.test]");
    list.Status = 1;
    list.PostingMode = 1;
    list.FromAddressMode = 1;
    put(list.ListAddress, "[SMTP:" + name + "@bench.test]");
    if (personal) {
      list.FooterAnnotationStatus = 1;
      put(list.FooterAnnotation, "personal-FOOTER");
    }
    if (listAdd(&list) != 1) {
      std::fprintf(stderr, "cannot add the list\n");
      return 1;
    }
    for (int m = 0; m < members; ++m) {
      ListMemberRecord member{};
      put(member.Address, "[SMTP:member" + std::to_string(m) + "@remote.test]");
      put(member.AccountName, kPostoffice);
      put(member.ListName, name);
      member.Status = 1;
      memberAdd(&member);
    }
    std::error_code ignored;
    fs::remove_all(root + "/queues", ignored);
    fs::create_directories(root + "/queues/LS/Outgoing/Messages");

    testsupport::ServiceProcess connector(std::string(ZV_APP_DIR) + "/zvlsc", root);
    if (!connector.startUntil([&] { return fs::exists(root + "/queues/LS/Inbound/Messages"); })) {
      std::fprintf(stderr, "zvlsc did not start\n");
      return 1;
    }
    const std::string item = "0000BE7C" + std::to_string(members) + ".MAI";
    testsupport::WriteBytes(root + "/queues/LS/Outgoing/Messages/" + item,
                            "From: <poster@remote.test>\r\nTo: <" + name + "@bench.test>\r\nSubject: Bench\r\n\r\n" +
                                body);
    const auto started = Clock::now();
    testsupport::WriteBytes(root + "/queues/LS/Outgoing/" + item + ".part",
                            "Recipients=[LS:" + std::string(kPostoffice) + "/" + name +
                                "]\r\nSender=[SMTP:poster@remote.test]\r\nMessageID=" + item + "\r\nStatus=Unsent\r\n");
    fs::rename(root + "/queues/LS/Outgoing/" + item + ".part", root + "/queues/LS/Outgoing/" + item);
    testsupport::WaitFor([&] { return !fs::exists(root + "/queues/LS/Outgoing/" + item); }, 600000, 2);
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    connector.stop();
    const size_t items = commandFiles(root + "/queues/LS/Inbound");
    std::printf("%-9d %-13s %8zu %12.0f %10.3f %14llu\n", members, personal ? "names member" : "none", items,
                items / seconds, seconds,
                static_cast<unsigned long long>(folderBytes(root + "/queues/LS/Inbound")));
  }
  std::printf("pause after each claimed item: until its thread has taken it, 0.500 s at most\n");
  return 0;
}
