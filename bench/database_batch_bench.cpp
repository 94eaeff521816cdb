// N mailboxes added to one postoffice through the postoffice backends, as a
// console operation adds them: the tab-delimited backend in one change batch,
// and the database backend row by row (each row its own commit) and in one
// batch (one transaction). The database is SQLite through its ODBC driver, or
// with --socket the MariaDB server at that unix socket (a database of this
// run is made there, with the store's tables, and dropped at the end; a
// private server: providers/odbc/tests/mariadb_server.sh start FOLDER).
//   database_batch_bench [--mailboxes N] [--socket PATH] [--row-by-row-limit M]
//                        (10000; row by row only up to M mailboxes, 10000)
// Prints the seconds of each and the database's batch against the tab
// backend's.
#include <dlfcn.h>
#include <sql.h>
#include <sqlext.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/database_setup.h"
#include "common/registry_access.h"
#include "platform/change_batch.h"
#include "platform/registry.h"
#include "providers/interfaces/po_records.h"
#include "testsupport/files.h"
#include "testsupport/libraries.h"
#include "testsupport/temp_home.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr char kArea[] = ZV_ROOT_KEY "\\Connectors\\SF\\Providers\\Configuration";

const char* option(int argc, char** argv, const char* name, const char* fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
  return fallback;
}

template <size_t N>
void put(char (&field)[N], const std::string& text) {
  std::snprintf(field, N, "%s", text.c_str());
}

using RecordCall = int (*)(void*);

// Adds the mailboxes m00000.. to postoffice "Bench"; seconds, or -1 when an
// add failed or the batch did not commit.
double addMailboxes(void* backend, int first, int count, bool inBatch) {
  auto add = reinterpret_cast<RecordCall>(dlsym(backend, "MailboxAdd"));
  if (add == nullptr) return -1;
  const auto start = Clock::now();
  zv::batch::Scope batch;
  if (!inBatch) batch.Commit();
  for (int n = first; n < first + count; ++n) {
    MailboxRecord box{};
    char name[16];
    std::snprintf(name, sizeof name, "m%05d", n);
    put(box.Postoffice, "Bench");
    put(box.Mailbox, name);
    box.Status = 1;
    box.SizeLimit = -1;
    box.Size = -1;
    if (add(&box) != 1) return -1;
  }
  if (inBatch && !batch.Commit()) return -1;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

bool addPostoffice(void* backend) {
  auto add = reinterpret_cast<RecordCall>(dlsym(backend, "PostofficeAdd"));
  PostofficeRecord po{};
  put(po.Name, "Bench");
  put(po.Account, "Bench");
  po.Status = 1;
  return add != nullptr && add(&po) == 1;
}

void* load(const char* file) {
  return dlopen((std::string(ZV_APP_DIR) + "/" + file).c_str(), RTLD_NOW | RTLD_LOCAL);
}

}  // namespace

int main(int argc, char** argv) {
  const int mailboxes = std::atoi(option(argc, argv, "--mailboxes", "10000"));
  const int rowLimit = std::atoi(option(argc, argv, "--row-by-row-limit", "10000"));
  const std::string socket = option(argc, argv, "--socket", "");
  if (mailboxes < 1) {
    std::fprintf(stderr, "usage: database_batch_bench [--mailboxes N] [--socket PATH] [--row-by-row-limit M]\n");
    return 2;
  }
  testsupport::TempHome home("database-batch-bench", {"registry", "run", "logs", "config/POSTOFFICES/Bench"});
  zv::reg::setString(zv::reg::Hive::LocalMachine, ZV_ROOT_KEY, "Application Directory", ZV_APP_DIR);
  zv::reg::setString(zv::reg::Hive::LocalMachine, ZV_ROOT_KEY, "Configuration Directory", home.path("config"));

  benchdb::DataSource source(home.root(), socket);
  if (!source.ready()) {
    std::fprintf(stderr, "database_batch_bench: the data source or its tables could not be had\n");
    return 1;
  }
  const bool mariadb = source.mariadb();
  benchdb::Database& db = source.db;

  testsupport::SelectProvider(kArea, "ZVAIPOTD.DLL");
  void* tab = load("ZVAIPOTD.so");
  benchdb::DataSource::Select("Connectors\\SF\\Providers\\Configuration", "ZVAIPODB.DLL");
  void* odbc = load("ZVAIPODB.so");
  if (tab == nullptr || odbc == nullptr || !addPostoffice(tab) || !addPostoffice(odbc)) {
    std::fprintf(stderr, "database_batch_bench: the backends could not be loaded (%s)\n", dlerror());
    return 1;
  }

  const double tabBatch = addMailboxes(tab, 0, mailboxes, true);
  const double dbBatch = addMailboxes(odbc, 0, mailboxes, true);
  const bool committed = db.count("SELECT count(*) FROM MAILBOX") == mailboxes;
  const int rows = std::min(mailboxes, rowLimit);
  const double dbRows = addMailboxes(odbc, mailboxes, rows, false);
  if (tabBatch < 0 || dbBatch < 0 || dbRows < 0 || !committed) {
    std::fprintf(stderr, "database_batch_bench: an add failed or a batch did not commit (%.3f %.3f %.3f, %ld rows)\n",
                 tabBatch, dbBatch, dbRows, db.count("SELECT count(*) FROM MAILBOX"));
    return 1;
  }
  std::printf("mailboxes %d, database %s\n", mailboxes, mariadb ? "MariaDB" : "SQLite");
  std::printf("%-40s %10.3f s\n", "tab backend, one batch", tabBatch);
  std::printf("%-40s %10.3f s\n", "database backend, one batch", dbBatch);
  std::printf("%-40s %10.3f s  (%d mailboxes)\n", "database backend, row by row", dbRows, rows);
  std::printf("%-40s %10.2f x\n", "database batch / tab batch", dbBatch / tabBatch);
  return 0;
}
