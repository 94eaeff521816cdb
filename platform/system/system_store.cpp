// The stand-ins' database and folder.
#include "platform/system/system_store.h"

#include <unistd.h>

#include <cstring>
#include <memory>

#include "platform/guid.h"
#include "platform/home.h"
#include "platform/paths.h"

namespace zv::system {

namespace {

// Opens the database in the system folder, creates its tables, seeds the built-in accounts once
// and then hands out the same connection for as long as the home folder stays the same. A 'sid'
// row in machine marks a database as seeded. The connection is opened without SQLite's own mutex,
// so threads hold storeLock while they use it, not just while they fetch it.
constexpr char kSchema[] = R"(
CREATE TABLE IF NOT EXISTS machine(name TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS accounts(
  sid TEXT PRIMARY KEY,
  name TEXT NOT NULL UNIQUE COLLATE NOCASE,
  kind TEXT NOT NULL,
  builtin INTEGER NOT NULL DEFAULT 0,
  comment TEXT NOT NULL DEFAULT '',
  flags INTEGER NOT NULL DEFAULT 0,
  password TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS members(grp TEXT NOT NULL, member TEXT NOT NULL, PRIMARY KEY(grp, member));
CREATE TABLE IF NOT EXISTS rights(sid TEXT NOT NULL, name TEXT NOT NULL COLLATE NOCASE, PRIMARY KEY(sid, name));
CREATE TABLE IF NOT EXISTS descriptors(kind TEXT NOT NULL, item TEXT NOT NULL, descriptor BLOB NOT NULL,
  PRIMARY KEY(kind, item));
)";

struct BuiltIn {
  const char* name;
  const char* sidSuffix;  // after S-1-5-32- for aliases, a RID for machine accounts
  // alias picks the SID prefix, while group picks the stored kind. IIS_WPG is a group but no
  // alias, so its SID is the machine's plus "-1000".
  bool alias;
  bool group;
  const char* comment;
  uint32_t flags;
};

const BuiltIn kBuiltIns[] = {
    {"Administrators", "544", true, true, "Administrators have complete and unrestricted access to the computer", 0},
    {"Users", "545", true, true,
     "Users are prevented from making accidental or intentional system-wide changes and can run most "
     "applications",
     0},
    {"Guests", "546", true, true, "Guests have the same access as members of the Users group by default", 0},
    {"Power Users", "547", true, true, "Power Users possess most administrative powers with some restrictions", 0},
    {"Backup Operators", "551", true, true, "Backup Operators can override security restrictions for the sole "
                                            "purpose of backing up or restoring files", 0},
    {"Replicator", "552", true, true, "Supports file replication in a domain", 0},
    {"Remote Desktop Users", "555", true, true, "Members in this group are granted the right to logon remotely", 0},
    {"Administrator", "500", false, false, "Built-in account for administering the computer/domain",
     0x10201},
    {"Guest", "501", false, false, "Built-in account for guest access to the computer/domain", 0x10223},
    {"IIS_WPG", "1000", false, true, "IIS Worker Process Group", 0},
};

std::string randomMachineSid() {
  uint32_t parts[3];
  zv::randomBytes(reinterpret_cast<uint8_t*>(parts), sizeof parts);
  return "S-1-5-21-" + std::to_string(parts[0]) + "-" + std::to_string(parts[1]) + "-" + std::to_string(parts[2]);
}

bool setUp(Database& db) {
  // Both run before the transaction, as SQLite cannot switch to WAL inside one. They are harmless
  // on a database that already has them.
  if (!db.exec("PRAGMA journal_mode=WAL") || !db.exec(kSchema)) return false;
  // The write lock is taken before the look for 'sid'. Of two processes starting together, the
  // second waits here, then finds the row and seeds nothing.
  Transaction t(db);
  if (!t.ok()) return false;
  Statement has(db, "SELECT value FROM machine WHERE name='sid'");
  if (has.step()) return true;
  std::string machine = randomMachineSid();
  Statement put(db, "INSERT INTO machine(name, value) VALUES (?, ?)");
  put.bind(1, "sid").bind(2, machine).run();
  put.reset();
  // One above the highest machine RID seeded below (1000), so numbers counted from here do not
  // meet a built-in account.
  put.bind(1, "next_rid").bind(2, "1001").run();
  Statement add(db, "INSERT INTO accounts(sid, name, kind, builtin, comment, flags) VALUES (?, ?, ?, 1, ?, ?)");
  for (const BuiltIn& b : kBuiltIns) {
    std::string sid = b.alias ? std::string("S-1-5-32-") + b.sidSuffix : machine + "-" + b.sidSuffix;
    add.reset();
    add.bind(1, sid).bind(2, b.name).bind(3, b.group ? "group" : "user").bind(4, b.comment).bind(5, int64_t(b.flags));
    if (!add.run()) return false;
  }
  Statement member(db, "INSERT INTO members(grp, member) VALUES (?, ?)");
  // Administrator joins Administrators and, below, Guest joins Guests. The 500 and 501 must agree
  // with the suffixes in kBuiltIns.
  member.bind(1, "S-1-5-32-544").bind(2, machine + "-500").run();
  member.reset();
  member.bind(1, "S-1-5-32-546").bind(2, machine + "-501").run();
  return t.commit();
}

struct Opened {
  std::string path;
  std::unique_ptr<Database> db;
};

}  // namespace

std::string systemDirectory() {
  std::string folder = zv::path::join(zv::home::homeDirectory(), "system");
  zv::path::createDirectories(folder);
  return folder;
}

std::string computerName() {
  char host[256] = "";
  // A name cut short may come without its NUL, so the last byte is set by hand below. "web1.lan"
  // gives "WEB1"; a failed call gives "".
  if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  host[sizeof host - 1] = '\0';
  std::string name(host, std::strcspn(host, "."));
  return zv::path::upperCase(name);
}

std::recursive_mutex& storeLock() {
  // Recursive, because systemDatabase takes the lock again when its caller already holds it.
  static std::recursive_mutex lock;
  return lock;
}

// The static keeps ownership of the result. When the home folder changes, the next successful call
// destroys the old connection, so fetch the pointer anew instead of storing it.
Database* systemDatabase() {
  std::lock_guard guard(storeLock());
  static Opened opened;
  std::string path = zv::path::join(systemDirectory(), "security.db");
  if (opened.db && opened.path == path) return opened.db.get();
  auto db = std::make_unique<Database>();
  // A failure leaves opened as it was, and the next call tries again.
  if (!db->open(path) || !setUp(*db)) return nullptr;
  opened.path = path;
  opened.db = std::move(db);
  return opened.db.get();
}

}  // namespace zv::system
