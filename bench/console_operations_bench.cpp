// The console's operations (modMain) over the automation classes and the
// tab-delimited providers of a throw-away installation:
//   - deleting a postoffice of N mailboxes with N address maps and N logins
//     (records, maps, logins, domains and the folders of every mailbox);
//   - renaming a domain whose N addresses move (RenameDomainAddresses);
//   - moving a group of N members to a new group (MoveGroupMembers);
//   - creating M mailboxes in a row (CreateMailbox, then once more with an
//     address map each, as the mailbox page adds one);
//   - importing a comma-delimited file of N lines into one postoffice with
//     10 domains (ImportUserLines: a mailbox and a map per line), and
//     exporting N mailboxes with every column (BuildUserExport), each with
//     lines per second and the share of the time spent in the providers
//     (for the import: what is left after the lines' own parsing and checks;
//     for the export: the record listing and the password look-ups).
// Each figure is one run of the operation on freshly seeded tables; prints
// the time per operation and per record (the delete also its processor time,
// user and system, over every thread). The installation lies in a new
// folder below --folder (default /tmp): on a disk the folder deletions and
// the table rewrites (each flushed to disk) are most of the time (where the
// file system tells the disk of each freed block at once, every folder
// removed waits for the disk's answer), below /dev/shm what is left is the
// processing.
//   console_operations_bench [--records N] [--creations M] [--folder DIR]
//                            [--only delete,rename,move,create,import,export]
//                            [--database] [--socket PATH]
//                            (10000 and 1000)
// --database keeps the postoffices, logins, maps and domains in a database
// (SQLite; MariaDB at the unix socket with --socket); the seeded records are
// then rows added to its tables in one transaction.
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "admin/console/bound_object.h"
#include "admin/console/console_utilities.h"
#include "admin/console/delimited_lines.h"
#include "admin/console/mod_main.h"
#include "admin/console/user_transfer.h"
#include "admin/console/validation.h"
#include "bench/database_setup.h"
#include "platform/console/prompt_ui.h"
#include "providers/interfaces/logins/login_record.h"
#include "platform/look_ahead.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "testsupport/files.h"
#include "testsupport/temp_home.h"

namespace {

using Clock = std::chrono::steady_clock;
using zv::console::BoundObject;
using zv::console::ModMain;

constexpr char kRootKey[] = "SOFTWARE\\Zelvane\\Zelvane";

std::string numbered(const char* prefix, int i) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%05d", prefix, i);
  return text;
}

bool registerComponent(const char* name) {
  std::string file = std::string(ZV_APP_DIR) + "/" + name + ".so";
  void* component = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  auto registerServer = component ? reinterpret_cast<int32_t (*)()>(dlsym(component, "DllRegisterServer")) : nullptr;
  return registerServer != nullptr && registerServer() == 0;
}

void useTabProvider(const std::string& area, const char* dll) {
  const std::string key = std::string(kRootKey) + "\\" + area;
  zv::reg::setString(zv::reg::Hive::LocalMachine, key, "Current Provider", "Tab Delimited");
  zv::reg::setString(zv::reg::Hive::LocalMachine, key + "\\Tab Delimited", "Provider DLL", dll);
}

double seconds(const std::function<void()>& work) {
  auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The process's processor time so far, user and system, every thread's.
double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto time = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return time(usage.ru_utime) + time(usage.ru_stime);
}

void report(const char* what, int records, double elapsed, bool complete, double cpu = -1) {
  std::printf("%-52s %8d %12.3f %14.1f", what, records, elapsed, elapsed * 1e6 / std::max(records, 1));
  if (cpu >= 0) std::printf("  (cpu %.3f s)", cpu);
  std::printf("%s\n", complete ? "" : "  (did not complete)");
  std::fflush(stdout);
}

void reportRate(const char* what, int lines, double elapsed, double providerSeconds) {
  std::printf("%-52s %8.0f lines/s, %5.1f%% in the providers\n", what, lines / std::max(elapsed, 1e-9),
              100.0 * std::min(1.0, providerSeconds / std::max(elapsed, 1e-9)));
  std::fflush(stdout);
}

int count(BoundObject& object, const char* entity, const std::function<void()>& filter) {
  int found = 0;
  filter();
  for (int32_t r = object.call(std::string("FindFirst") + entity); r == 1;
       r = object.call(std::string("FindNext") + entity)) {
    ++found;
    filter();
  }
  return found;
}

int mapsOf(const std::string& account) {
  BoundObject map("ZVAOAM.AddressMap", "");
  return count(map, "AddressMap", [&] {
    for (const char* p : {"SourceAddress", "DestinationAddress", "Scope"}) map.setText(p, "");
    map.setText("Account", account);
    map.setNumber("Status", -1);
  });
}

int membersOf(const std::string& postoffice, const std::string& group) {
  BoundObject member("ZVAOPO.GroupMember", "");
  return count(member, "GroupMember", [&] {
    member.setText("Address", "");
    member.setText("Mailbox", group);
    member.setText("Postoffice", postoffice);
  });
}

void addGroup(const std::string& postoffice, const std::string& group) {
  BoundObject record("ZVAOPO.Group", "");
  record.setText("RecipientAddress", "[SF:" + postoffice + "/" + group + "]");
  record.setText("Postoffice", postoffice);
  record.setText("GroupName", group);
  record.setText("GroupFile", group);
  record.setNumber("GroupStatus", 1);
  record.call("AddGroup");
}

// Appends lines to a table file as a whole (the tables are the tab store's
// own format: one record a line, CR LF).
// The tables' writers end the last line without a line end.
void appendTable(const std::string& path, const std::string& lines) {
  std::string table = testsupport::ReadBytes(path);
  if (!table.empty() && !table.ends_with("\n")) table += "\r\n";
  testsupport::WriteBytes(path, table + lines);
}

// The seeded records, put straight into the store: lines appended to the
// tab-delimited tables, or rows added to the database's tables.
class Seeder {
 public:
  Seeder(std::string config, benchdb::DataSource* source) : config_(std::move(config)), source_(source) {}
  void mailboxes(const std::string& po, const std::vector<std::string>& names) {
    std::string lines;
    std::vector<std::string> rows;
    for (const auto& name : names) {
      lines += name + "\t1\t-1\t0\t\r\n";
      rows.push_back(T(po) + "," + T(name) + ",'',0,1,-1,0");
    }
    put(config_ + "/POSTOFFICES/" + po + "/MAILBOX.TAB", lines, "MAILBOX",
        "Postoffice,Mailbox,RedirectAddress,RedirectStatus,Status,SizeLimit,Size", rows);
  }
  // Maps of the postoffice's scope, each source to its destination.
  void maps(const std::string& po, const std::vector<std::pair<std::string, std::string>>& maps) {
    std::string lines;
    std::vector<std::string> rows;
    for (const auto& [source, destination] : maps) {
      lines += source + "\t" + destination + "\t\t" + po + "\t0\r\n";
      rows.push_back(T(po) + "," + T(source) + "," + T(destination) + ",'',0");
    }
    put(config_ + "/ADDRESS-MAP.TAB", lines, "ADDRESS_MAP", "Account,SourceAddress,DestinationAddress,Scope,Status",
        rows);
  }
  // The logins name@po with the password "password-name", in clear.
  void logins(const std::string& po, const std::vector<std::string>& names) {
    std::string lines;
    std::vector<std::string> rows;
    for (const auto& name : names) {
      lines += name + "@" + po + "\t1\tpassword-" + name + "\t" + po + "\tUSER\t\r\n";
      rows.push_back(T(name + "@" + po) + ",1," + T("password-" + name) + "," + T(po) + ",'USER',''");
    }
    put(config_ + "/AUTH.TAB", lines, "AUTH", "UserName,Status,Password,Account,Rights,Description", rows);
  }
  void members(const std::string& po, const std::string& group, const std::vector<std::string>& addresses) {
    std::string lines;
    std::vector<std::string> rows;
    for (const auto& address : addresses) {
      lines += address + "\r\n";
      rows.push_back(T(address) + "," + T(po) + "," + T(group));
    }
    put(config_ + "/POSTOFFICES/" + po + "/GROUPS/" + group + ".TAB", lines, "GROUP_MEMBER",
        "Address,Postoffice,Mailbox", rows);
  }

 private:
  static std::string T(const std::string& text) { return benchdb::Database::Text(text); }
  void put(const std::string& table, const std::string& lines, const char* dbTable, const char* columns,
           const std::vector<std::string>& rows) {
    if (source_ == nullptr) {
      appendTable(table, lines);
    } else if (!source_->db.insertRows(dbTable, columns, rows)) {
      std::fprintf(stderr, "console_operations_bench: the rows of %s could not be added\n", dbTable);
      std::exit(1);
    }
  }
  std::string config_;
  benchdb::DataSource* source_;
};

// The installation's folder, removed again when the benchmark ends.
class Installation {
 public:
  explicit Installation(const std::string& below) {
    std::string pattern = below + "/console-operations-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror(below.c_str());
      std::exit(1);
    }
    root_ = pattern;
    for (const char* folder : {"registry", "run", "logs", "config", "mail"}) testsupport::MakeFolder(path(folder));
    testsupport::PointInstallationAt(root_);
  }
  ~Installation() { testsupport::RemoveTree(root_); }
  std::string path(const std::string& relative) const { return root_ + "/" + relative; }

 private:
  std::string root_;
};

}  // namespace

int main(int argc, char** argv) {
  int records = 10000;
  int creations = 1000;
  std::string folder = "/tmp";
  std::string only = "delete,rename,move,create,import,export";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--records") == 0 && i + 1 < argc) {
      records = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--creations") == 0 && i + 1 < argc) {
      creations = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--folder") == 0 && i + 1 < argc) {
      folder = argv[++i];
    } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
      only = argv[++i];
    } else if (std::strcmp(argv[i], "--database") == 0) {
    } else if (std::strcmp(argv[i], "--socket") == 0 && i + 1 < argc) {
      ++i;
    } else {
      std::fprintf(stderr, "usage: %s [--records N] [--creations M] [--folder DIR] [--only delete,rename,move,create,import,export] [--database] [--socket PATH]\n",
                   argv[0]);
      return 2;
    }
  }
  auto wanted = [&](const char* figure) { return ("," + only + ",").find(std::string(",") + figure + ",") != std::string::npos; };
  Installation home(folder);
  const std::string config = home.path("config"), mail = home.path("mail");
  zv::reg::setString(zv::reg::Hive::LocalMachine, kRootKey, "Application Directory", ZV_APP_DIR);
  zv::reg::setString(zv::reg::Hive::LocalMachine, kRootKey, "Configuration Directory", config);
  zv::reg::setString(zv::reg::Hive::LocalMachine, std::string(kRootKey) + "\\Connectors\\SF", "Mail Root Directory",
                     mail);
  useTabProvider("Providers\\System", "ZVAISOTD.DLL");
  std::unique_ptr<benchdb::DataSource> source =
      benchdb::DataSource::FromArguments(argc, argv, home.path(""), "console_operations_bench");
  if (!source) {
    useTabProvider("Connectors\\SF\\Providers\\Configuration", "ZVAIPOTD.DLL");
    useTabProvider("Providers\\Authentication", "ZVAIAUTD.DLL");
    useTabProvider("Providers\\Address Map", "ZVAIAMTD.DLL");
    useTabProvider("Connectors\\SMTP\\Providers\\Configuration", "ZVAISMTD.DLL");
  }
  for (const char* component : {"ZVAOPO", "ZVAOSM", "ZVAOAM", "ZVAOAU", "ZVAOSO"}) {
    if (!registerComponent(component)) {
      std::fprintf(stderr, "console_operations_bench: %s could not be registered\n", component);
      return 1;
    }
  }
  Seeder seed(config, source.get());
  zv::console::ScriptedUi ui;
  ModMain main(ui, "");
  bool allComplete = true;
  std::printf("%-52s %8s %12s %14s\n", "", "records", "seconds", "us per record");

  try {
    // ---- a postoffice of N mailboxes, N maps, N logins, deleted --------------
    if (wanted("delete")) {
      const std::string po = "Big";
      main.CreatePostoffice(po, "");
      main.CreateDomain("big.example", po);
      std::vector<std::string> names;
      std::vector<std::pair<std::string, std::string>> maps;
      for (int i = 1; i <= records; ++i) {
        const std::string name = numbered("mbx", i);
        names.push_back(name);
        maps.emplace_back("[SMTP:" + name + "@big.example]", "[SF:" + po + "/" + name + "]");
        zv::path::createDirectories(mail + "/" + po + "/MAILROOT/" + name + "/Inbox");
      }
      seed.mailboxes(po, names);
      seed.maps(po, maps);
      seed.logins(po, names);
      const int seeded = main.GetMailboxCount(po, "");
      const int seededMaps = mapsOf(po);
      bool deleted = false;
      const double cpuBefore = cpuSeconds();
      double elapsed = seconds([&] { deleted = main.DeletePostoffice(po, ""); });
      const double cpu = cpuSeconds() - cpuBefore;
      bool complete = deleted && seeded == records && seededMaps == records && mapsOf(po) == 0 &&
                      !zv::path::exists(mail + "/" + po) && ui.takePrompts().empty();
      report("DeletePostoffice (mailboxes, maps, logins, folders)", records, elapsed, complete, cpu);
      allComplete = allComplete && complete;
    }

    // ---- a domain rename that moves N addresses -------------------------------
    if (wanted("rename")) {
      const std::string po = "Ren";
      main.CreatePostoffice(po, "");
      std::vector<std::pair<std::string, std::string>> maps;
      for (int i = 1; i <= records; ++i) {
        const std::string name = numbered("user", i);
        maps.emplace_back("[SMTP:" + name + "@old.example]", "[SF:" + po + "/" + name + "]");
      }
      seed.maps(po, maps);
      double elapsed = seconds([&] { main.RenameDomainAddresses(po, "old.example", "new.example"); });
      std::string account, destination;
      bool complete = main.GetAddressMapping(numbered("user", records) + "@new.example", account, destination) &&
                      !main.GetAddressMapping(numbered("user", 1) + "@old.example", account, destination) &&
                      mapsOf(po) == records;
      report("RenameDomainAddresses", records, elapsed, complete);
      allComplete = allComplete && complete;
      main.DeletePostoffice(po, "");
    }

    // ---- a group of N members moved --------------------------------------------
    if (wanted("move")) {
      const std::string po = "Groups";
      main.CreatePostoffice(po, "");
      addGroup(po, "old");
      addGroup(po, "new");
      std::vector<std::string> members;
      for (int i = 1; i <= records; ++i) members.push_back("[SMTP:" + numbered("member", i) + "@example.com]");
      seed.members(po, "old", members);
      const int seeded = membersOf(po, "old");
      double elapsed = seconds([&] { main.MoveGroupMembers(po, "", "old", "new"); });
      bool complete = seeded == records && membersOf(po, "new") == records && membersOf(po, "old") == 0;
      report("MoveGroupMembers", records, elapsed, complete);
      allComplete = allComplete && complete;
      main.DeletePostoffice(po, "");
    }

    // ---- M mailboxes created in a row --------------------------------------------
    if (wanted("create")) {
      const std::string po = "New";
      main.CreatePostoffice(po, "");
      int made = 0;
      double elapsed = seconds([&] {
        for (int i = 1; i <= creations; ++i)
          made += main.CreateMailbox(po, numbered("new", i), "password-" + std::to_string(i), -1, "USER") ? 1 : 0;
      });
      bool complete = made == creations && main.GetMailboxCount(po, "") == creations &&
                      zv::path::exists(mail + "/" + po + "/MAILROOT/" + numbered("new", creations) + "/Inbox");
      report("CreateMailbox", creations, elapsed, complete);
      allComplete = allComplete && complete;
      made = 0;
      elapsed = seconds([&] {
        for (int i = 1; i <= creations; ++i) {
          const std::string name = numbered("addr", i);
          made += main.CreateMailbox(po, name, "password-" + std::to_string(i), -1, "USER") ? 1 : 0;
          main.AddAddressMapping("SF", name + "@new.example", po, name);
        }
      });
      complete = made == creations && mapsOf(po) == creations;
      report("CreateMailbox with an address map each", creations, elapsed, complete);
      allComplete = allComplete && complete;
    }

    // ---- a file of N lines imported into a postoffice with 10 domains ------------
    if (wanted("import")) {
      const std::string po = "Imp";
      main.CreatePostoffice(po, "");
      for (int d = 0; d < 10; ++d) main.CreateDomain("d" + std::to_string(d) + ".example", po);
      std::string file;
      for (int i = 1; i <= records; ++i)
        file += numbered("imp", i) + "@d" + std::to_string(i % 10) + ".example,password-" + std::to_string(i) + ",100\r\n";
      const std::vector<std::string> lines = zv::console::TextLines(file);
      // The lines' own work: fields, trimming and the checks.
      size_t accepted = 0;
      const double parsing = seconds([&] {
        for (const std::string& line : lines) {
          const std::string address = zv::console::TrimSpaces(zv::console::GetField(line, ",", 1));
          accepted += zv::console::IsValidEmailAddress(address) &&
                      zv::console::IsImportableMailboxName(address.substr(0, address.find('@'))) &&
                      zv::console::QuotaNumber(zv::console::GetField(line, ",", 3)).has_value() &&
                      !zv::console::TrimSpaces(zv::console::GetField(line, ",", 2)).empty();
        }
      });
      zv::console::TextImportOutcome outcome;
      const double elapsed = seconds([&] {
        outcome = zv::console::ImportUserLines(main, po, lines, zv::console::TextImportSettings{});
      });
      const bool complete = accepted == lines.size() && outcome.created == records && !outcome.invalidAddress &&
                            main.GetMailboxCount(po, "") == records && mapsOf(po) == records;
      report("Text import (mailbox, login, folders, map per line)", records, elapsed, complete);
      reportRate("  rate", records, elapsed, elapsed - parsing);
      allComplete = allComplete && complete;
      main.DeletePostoffice(po, "");
    }

    // ---- N mailboxes exported with every column ------------------------------------
    if (wanted("export")) {
      const std::string po = "Exp";
      main.CreatePostoffice(po, "");
      std::vector<std::string> names;
      for (int i = 1; i <= records; ++i) {
        names.push_back(numbered("exp", i));
        testsupport::WriteBytes(mail + "/" + po + "/MAILROOT/" + names.back() + "/Inbox/1.MAI", "message");
      }
      seed.mailboxes(po, names);
      seed.logins(po, names);
      std::array<bool, 7> every{};
      every.fill(true);
      zv::console::ExportOutcome out;
      const double elapsed = seconds([&] { out = zv::console::BuildUserExport(main, po, every); });
      // The providers' part: the listing and one password look-up a mailbox.
      const double providers = seconds([&] {
        BoundObject box("ZVAOPO.Mailbox", "");
        std::vector<std::string> names;
        count(box, "Mailbox", [&] {
          if (!box.text("Mailbox").empty()) names.push_back(box.text("Mailbox"));
          box.setText("Postoffice", po);
          box.setText("Mailbox", "");
          box.setNumber("Limit", -1);
          box.setText("RedirectAddress", "");
          box.setNumber("RedirectStatus", -1);
          box.setNumber("Size", -2);
        });
        std::vector<std::string> logins;
        for (const auto& name : names) logins.push_back(zv::console::ModMain::LoginName(po, name));
        const zv::lookahead::Keys ahead(kLoginUserNamesAhead, std::move(logins));
        for (const auto& name : names) main.GetMailboxPassword(name, po, "");
      });
      const std::string written = home.path("export.txt");
      const double writing = seconds([&] { zv::console::WriteExportFile(written, out.text); });
      const std::string first = numbered("exp", 1);
      const bool complete = out.error.empty() && out.count == records &&
                            out.text.rfind(po + "," + first + "@" + po + ",password-" + first + ",-1,", 0) == 0 &&
                            out.text.find(",7,1\r\n") != std::string::npos &&
                            testsupport::ReadBytes(written).size() == out.text.size() && ui.takePrompts().empty();
      report("Export of every column (listing, passwords, folders)", records, elapsed + writing, complete);
      if (!complete)
        std::fprintf(stderr, "export: error \"%s\", %d of %d lines, begins \"%s\"\n", out.error.c_str(), out.count,
                     records, out.text.substr(0, 120).c_str());
      reportRate("  rate", records, elapsed + writing, providers);
      allComplete = allComplete && complete;
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "console_operations_bench: %s\n", error.what());
    return 1;
  }
  return allComplete ? 0 : 1;
}
