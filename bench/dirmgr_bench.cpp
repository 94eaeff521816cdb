// The directory manager's two bulk roads over the tab-delimited providers of
// a temporary installation made by the run command: listing a postoffice's
// directory into the entry list (ZVAODP.Directory), and the import from
// the address map (ZVAOAM.AddressMap, then AddDirectory per map). Rows per
// second.
//
// With --database (SQLite) or --socket PATH (MariaDB) the directory and the
// maps are rows of a database, seeded directly.
//
//   dirmgr_bench [--entries N] [--maps N] [--repeats N] [--database] [--socket PATH]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/database_setup.h"
#include "platform/console/controls.h"
#include "testsupport/processes.h"
#include "testsupport/temp_home.h"
#include "tools/dirmgr/form_directory.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void appendLines(const std::string& file, const std::string& prefix, int count,
                 std::string (*line)(int)) {
  fs::create_directories(fs::path(file).parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::app);
  out << prefix;
  for (int i = 0; i < count; ++i) out << (i > 0 || !prefix.empty() ? "\r\n" : "") << line(i);
}

std::string entryLine(int i) {
  char id[40];
  std::snprintf(id, sizeof id, "%032X.MAI", i);
  return std::string(id) + "\t0\tUser " + std::to_string(i) + "\tList\t\t[SMTP:user" + std::to_string(i) +
         "@example.com]";
}

std::string mapLine(int i) {
  std::string n = std::to_string(i);
  return "[SMTP:user" + n + "@example.com]\t[SF:Main/user" + n + "]\t\tMain\t1";
}

}  // namespace

int main(int argc, char** argv) {
  int entries = 10000;
  int maps = 10000;
  int repeats = 3;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--entries") == 0) entries = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--maps") == 0) maps = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--repeats") == 0) repeats = std::atoi(argv[++i]);
  }
  testsupport::TempHome home("dirmgr-bench");
  auto setup = testsupport::RunProgram(
      {std::string(ZV_APP_DIR) + "/zvsetup", "--home", home.root(), "--app-dir", ZV_APP_DIR},
      home.path("setup.out"), 120000);
  if (setup.exitCode != 0) {
    std::fprintf(stderr, "dirmgr_bench: the run command failed:\n%s", setup.output.c_str());
    return 1;
  }
  auto source = benchdb::DataSource::FromArguments(argc, argv, home.root(), "dirmgr_bench");
  // The run command's postmaster map is imported too (a tab table's only).
  const int expected = source != nullptr ? maps : maps + 1;
  if (source != nullptr) {
    std::vector<std::string> entryRows, mapRows;
    for (int i = 0; i < entries; ++i) {
      char id[40];
      std::snprintf(id, sizeof id, "%032X.MAI", i);
      entryRows.push_back(std::string("'") + id + "','User " + std::to_string(i) + "','List',0,'','[SMTP:user" +
                          std::to_string(i) + "@example.com]'");
    }
    for (int i = 0; i < maps; ++i)
      mapRows.push_back("'Main','[SMTP:user" + std::to_string(i) + "@example.com]','[SF:Main/user" + std::to_string(i) +
                        "]','',1");
    if (!source->db.insertRows("DIRECTORY", "DirectoryEntryID,DisplayName,Account,EntryType,DirectoryLocatorID,MailAddress",
                               entryRows) ||
        !source->db.insertRows("ADDRESS_MAP", "Account,SourceAddress,DestinationAddress,Scope,Status", mapRows)) {
      std::fprintf(stderr, "dirmgr_bench: the rows could not be added\n");
      return 1;
    }
  } else {
    // The tables as the backends write them, so seeding costs nothing here.
    appendLines(home.path("config/POSTOFFICES/List/DIRECTORY.TAB"), "", entries, entryLine);
    std::string mapTable = home.path("config/ADDRESS-MAP.TAB");
    std::string existing;
    {
      std::ifstream in(mapTable, std::ios::binary);
      existing.assign(std::istreambuf_iterator<char>(in), {});
  }
  fs::remove(mapTable);
  appendLines(mapTable, existing, maps, mapLine);
  }

  zv::console::Form window("bench", "bench", {{.name = "lvDirectory", .kind = zv::console::ControlKind::ListView}});
  zv::console::Control& list = window.control("lvDirectory");
  double best = 0;
  for (int run = 0; run < repeats; ++run) {
    auto start = Clock::now();
    zv::dirmgr::LoadDirectoryEntries(list, "List");
    double seconds = secondsSince(start);
    if (static_cast<int>(list.rows().size()) != entries) {
      std::fprintf(stderr, "dirmgr_bench: %zu rows listed, %d expected\n", list.rows().size(), entries);
      return 1;
    }
    best = best == 0 || seconds < best ? seconds : best;
  }
  std::printf("listing %d entries: %.3f s, %.0f rows/s (best of %d)\n", entries, best, entries / best, repeats);

  auto start = Clock::now();
  int offered = zv::dirmgr::ImportFromAddressMap("Main");
  double seconds = secondsSince(start);
  zv::dirmgr::LoadDirectoryEntries(list, "Main");
  if (offered != expected || static_cast<int>(list.rows().size()) != expected) {
    std::fprintf(stderr, "dirmgr_bench: %d maps offered, %zu entries stored, %d expected\n", offered,
                 list.rows().size(), expected);
    return 1;
  }
  std::printf("import of %d address maps: %.3f s, %.0f rows/s\n", offered, seconds, offered / seconds);
  return 0;
}
