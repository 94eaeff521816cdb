// The account database.
#include "platform/system/accounts.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>

#include "platform/guid.h"
#include "platform/paths.h"
#include "platform/system/system_store.h"

namespace zv::system {

namespace {

using zv::path::equalNoCase;

constexpr int kHashIterations = 60000;
constexpr size_t kSaltSize = 16;
constexpr size_t kHashSize = 32;
constexpr size_t kNameLimit = 20;
constexpr char kRefusedCharacters[] = "\"/\\[]:;|=,+*?<>@";

std::string hex(const uint8_t* bytes, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

std::vector<uint8_t> unhex(std::string_view text) {
  std::vector<uint8_t> out;
  auto value = [](char c) { return c >= 'a' ? c - 'a' + 10 : c - '0'; };
  for (size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(uint8_t(value(text[i]) << 4 | value(text[i + 1])));
  return out;
}

bool derive(std::string_view password, const std::vector<uint8_t>& salt, int iterations, uint8_t* out) {
  return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                           static_cast<int>(salt.size()), iterations, EVP_sha256(), kHashSize, out) == 1;
}

// "pbkdf2-sha256$<iterations>$<salt>$<hash>", salt and hash in hexadecimal.
std::string hashPassword(std::string_view password) {
  std::vector<uint8_t> salt(kSaltSize);
  zv::randomBytes(salt.data(), salt.size());
  uint8_t hash[kHashSize];
  if (!derive(password, salt, kHashIterations, hash)) return {};
  return "pbkdf2-sha256$" + std::to_string(kHashIterations) + "$" + hex(salt.data(), salt.size()) + "$" +
         hex(hash, kHashSize);
}

bool passwordMatches(std::string_view stored, std::string_view password) {
  auto field = [&](int n) {
    size_t start = 0;
    for (int i = 0; i < n; ++i) {
      start = stored.find('$', start);
      if (start == std::string_view::npos) return std::string_view();
      ++start;
    }
    size_t end = stored.find('$', start);
    return stored.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
  };
  if (field(0) != "pbkdf2-sha256") return false;
  int iterations = std::atoi(std::string(field(1)).c_str());
  std::vector<uint8_t> salt = unhex(field(2)), expected = unhex(field(3));
  if (iterations <= 0 || expected.size() != kHashSize) return false;
  uint8_t hash[kHashSize];
  return derive(password, salt, iterations, hash) && CRYPTO_memcmp(hash, expected.data(), kHashSize) == 0;
}

bool validName(std::string_view name) {
  if (name.empty() || name.size() > kNameLimit) return false;
  bool onlyDotsAndBlanks = true;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f || std::string_view(kRefusedCharacters).find(char(c)) != std::string_view::npos)
      return false;
    if (c != '.' && c != ' ') onlyDotsAndBlanks = false;
  }
  return !onlyDotsAndBlanks;
}

Account accountFrom(Statement& s) {
  Account a;
  a.sid = s.text(0);
  a.name = s.text(1);
  a.isGroup = s.text(2) == "group";
  a.builtin = s.number(3) != 0;
  a.comment = s.text(4);
  a.flags = static_cast<uint32_t>(s.number(5));
  a.domain = a.sid.rfind("S-1-5-32-", 0) == 0 ? kBuiltinDomain : computerName();
  return a;
}

constexpr char kAccountColumns[] = "SELECT sid, name, kind, builtin, comment, flags FROM accounts ";

std::optional<Account> queryOne(std::string_view where, std::string_view key) {
  std::lock_guard guard(storeLock());
  Database* db = systemDatabase();
  if (!db) return std::nullopt;
  Statement s(*db, std::string(kAccountColumns) + std::string(where));
  s.bind(1, key);
  if (!s.step()) return std::nullopt;
  return accountFrom(s);
}

// Splits "DOMAIN\NAME" (or "DOMAIN/NAME"); leading backslashes go.
void split(std::string_view full, std::string& domain, std::string& name) {
  while (!full.empty() && full.front() == '\\') full.remove_prefix(1);
  size_t cut = full.find('\\');
  if (cut == std::string_view::npos) cut = full.find('/');
  if (cut == std::string_view::npos) {
    domain.clear();
    name = std::string(full);
  } else {
    domain = std::string(full.substr(0, cut));
    name = std::string(full.substr(cut + 1));
  }
}

uint32_t nextRid(Database& db) {
  Statement get(db, "SELECT value FROM machine WHERE name='next_rid'");
  uint32_t rid = get.step() ? static_cast<uint32_t>(std::stoul(get.text(0))) : 1001;
  Statement put(db, "UPDATE machine SET value=? WHERE name='next_rid'");
  put.bind(1, std::to_string(rid + 1)).run();
  return rid;
}

// The SID of a member named for a group: a database account, or a
// well-known one.
std::string memberSid(std::string_view member) {
  AccountName found;
  if (isSidText(member)) return normalSid(member);
  return lookupAccountName(member, found) && found.use != SidUse::Domain ? found.sid : std::string();
}

}  // namespace

std::string machineSid() {
  std::lock_guard guard(storeLock());
  Database* db = systemDatabase();
  if (!db) return {};
  Statement s(*db, "SELECT value FROM machine WHERE name='sid'");
  return s.step() ? s.text(0) : std::string();
}

bool isThisMachine(std::string_view server) {
  while (!server.empty() && server.front() == '\\') server.remove_prefix(1);
  return server.empty() || equalNoCase(server, computerName()) || server == "." ||
         equalNoCase(server, "localhost");
}

std::optional<Account> findAccount(std::string_view name) { return queryOne("WHERE name=?", name); }
std::optional<Account> findAccountBySid(std::string_view sid) { return queryOne("WHERE sid=?", normalSid(sid)); }

std::vector<Account> listAccounts() {
  std::lock_guard guard(storeLock());
  std::vector<Account> out;
  Database* db = systemDatabase();
  if (!db) return out;
  Statement s(*db, std::string(kAccountColumns) + "ORDER BY kind DESC, name COLLATE NOCASE");
  while (s.step()) out.push_back(accountFrom(s));
  return out;
}

uint32_t addUser(std::string_view name, std::string_view password, std::string_view comment, uint32_t flags) {
  if (!validName(name)) return NERR_BadUsername;
  std::lock_guard guard(storeLock());
  Database* db = systemDatabase();
  if (!db) return ERROR_ACCESS_DENIED;
  if (auto existing = findAccount(name)) return existing->isGroup ? NERR_GroupExists : NERR_UserExists;
  std::string hash = hashPassword(password);
  if (hash.empty()) return ERROR_ACCESS_DENIED;
  Transaction t(*db);
  std::string sid = machineSid() + "-" + std::to_string(nextRid(*db));
  Statement add(*db, "INSERT INTO accounts(sid, name, kind, comment, flags, password) VALUES (?, ?, 'user', ?, ?, ?)");
  add.bind(1, sid).bind(2, name).bind(3, comment).bind(4, int64_t(flags)).bind(5, hash);
  if (!add.run() || !t.commit()) return ERROR_ACCESS_DENIED;
  return NERR_Success;
}

uint32_t addGroup(std::string_view name, std::string_view comment) {
  if (!validName(name)) return ERROR_INVALID_ACCOUNT_NAME;
  std::lock_guard guard(storeLock());
  Database* db = systemDatabase();
  if (!db) return ERROR_ACCESS_DENIED;
  if (findAccount(name)) return ERROR_ALIAS_EXISTS;
  Transaction t(*db);
  std::string sid = machineSid() + "-" + std::to_string(nextRid(*db));
  Statement add(*db, "INSERT INTO accounts(sid, name, kind, comment) VALUES (?, ?, 'group', ?)");
  add.bind(1, sid).bind(2, name).bind(3, comment);
  if (!add.run() || !t.commit()) return ERROR_ACCESS_DENIED;
  return NERR_Success;
}

uint32_t deleteAccount(std::string_view name) {
  std::lock_guard guard(storeLock());
  auto account = findAccount(name);
  Database* db = systemDatabase();
  if (!account || !db) return NERR_UserNotFound;
  Transaction t(*db);
  for (const char* sql : {"DELETE FROM accounts WHERE sid=?", "DELETE FROM members WHERE grp=? OR member=?1",
                          "DELETE FROM rights WHERE sid=?"}) {
    Statement s(*db, sql);
    s.bind(1, account->sid).run();
  }
  return t.commit() ? NERR_Success : ERROR_ACCESS_DENIED;
}

uint32_t setPassword(std::string_view user, std::string_view password) {
  std::lock_guard guard(storeLock());
  auto account = findAccount(user);
  Database* db = systemDatabase();
  if (!account || account->isGroup || !db) return NERR_UserNotFound;
  std::string hash = hashPassword(password);
  Statement s(*db, "UPDATE accounts SET password=? WHERE sid=?");
  s.bind(1, hash).bind(2, account->sid);
  return !hash.empty() && s.run() ? NERR_Success : ERROR_ACCESS_DENIED;
}

uint32_t changePassword(std::string_view user, std::string_view oldPassword, std::string_view newPassword) {
  std::lock_guard guard(storeLock());
  auto account = findAccount(user);
  Database* db = systemDatabase();
  if (!account || account->isGroup || !db) return NERR_UserNotFound;
  Statement get(*db, "SELECT password FROM accounts WHERE sid=?");
  get.bind(1, account->sid);
  if (!get.step() || !passwordMatches(get.text(0), oldPassword)) return ERROR_INVALID_PASSWORD;
  return setPassword(user, newPassword);
}

bool checkPassword(std::string_view user, std::string_view password) {
  std::lock_guard guard(storeLock());
  auto account = findAccount(user);
  Database* db = systemDatabase();
  if (!account || account->isGroup || (account->flags & UF_ACCOUNTDISABLE) || !db) return false;
  Statement get(*db, "SELECT password FROM accounts WHERE sid=?");
  get.bind(1, account->sid);
  return get.step() && passwordMatches(get.text(0), password);
}

uint32_t addGroupMember(std::string_view group, std::string_view member) {
  std::lock_guard guard(storeLock());
  auto g = findAccount(group);
  Database* db = systemDatabase();
  if (!g || !g->isGroup || !db) return ERROR_NO_SUCH_ALIAS;
  std::string sid = memberSid(member);
  if (sid.empty()) return ERROR_NO_SUCH_MEMBER;
  Statement has(*db, "SELECT 1 FROM members WHERE grp=? AND member=?");
  has.bind(1, g->sid).bind(2, sid);
  if (has.step()) return ERROR_MEMBER_IN_ALIAS;
  Statement add(*db, "INSERT INTO members(grp, member) VALUES (?, ?)");
  add.bind(1, g->sid).bind(2, sid);
  return add.run() ? NERR_Success : ERROR_ACCESS_DENIED;
}

uint32_t removeGroupMember(std::string_view group, std::string_view member) {
  std::lock_guard guard(storeLock());
  auto g = findAccount(group);
  Database* db = systemDatabase();
  if (!g || !g->isGroup || !db) return ERROR_NO_SUCH_ALIAS;
  std::string sid = memberSid(member);
  if (sid.empty()) return ERROR_NO_SUCH_MEMBER;
  Statement del(*db, "DELETE FROM members WHERE grp=? AND member=?");
  del.bind(1, g->sid).bind(2, sid);
  if (!del.run()) return ERROR_ACCESS_DENIED;
  return sqlite3_changes(db->handle()) > 0 ? NERR_Success : ERROR_NO_SUCH_MEMBER;
}

std::vector<std::string> groupsOf(std::string_view sid) {
  std::lock_guard guard(storeLock());
  std::vector<std::string> out;
  Database* db = systemDatabase();
  if (!db) return out;
  Statement s(*db,
              "SELECT a.name FROM members m JOIN accounts a ON a.sid = m.grp WHERE m.member=? "
              "ORDER BY a.name COLLATE NOCASE");
  s.bind(1, normalSid(sid));
  while (s.step()) out.push_back(s.text(0));
  return out;
}

std::vector<std::string> membersOf(std::string_view groupSid) {
  std::lock_guard guard(storeLock());
  std::vector<std::string> out;
  Database* db = systemDatabase();
  if (!db) return out;
  Statement s(*db, "SELECT member FROM members WHERE grp=?");
  s.bind(1, normalSid(groupSid));
  std::vector<std::string> sids;
  while (s.step()) sids.push_back(s.text(0));
  for (const auto& sid : sids) {
    AccountName name;
    if (!lookupAccountSid(sid, name)) out.push_back(sid);
    else if (findAccountBySid(sid)) out.push_back(name.name);
    else out.push_back(name.domain.empty() ? name.name : name.domain + "\\" + name.name);
  }
  std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) { return zv::path::listingLess(a, b); });
  return out;
}

bool isKnownRight(std::string_view right) {
  static const char* const kRights[] = {
      "SeAssignPrimaryTokenPrivilege", "SeAuditPrivilege", "SeBackupPrivilege", "SeBatchLogonRight",
      "SeChangeNotifyPrivilege", "SeCreateGlobalPrivilege", "SeCreatePagefilePrivilege",
      "SeCreatePermanentPrivilege", "SeCreateTokenPrivilege", "SeDebugPrivilege", "SeDenyBatchLogonRight",
      "SeDenyInteractiveLogonRight", "SeDenyNetworkLogonRight", "SeDenyRemoteInteractiveLogonRight",
      "SeDenyServiceLogonRight", "SeEnableDelegationPrivilege", "SeImpersonatePrivilege",
      "SeIncreaseBasePriorityPrivilege", "SeIncreaseQuotaPrivilege", "SeInteractiveLogonRight",
      "SeLoadDriverPrivilege", "SeLockMemoryPrivilege", "SeMachineAccountPrivilege",
      "SeManageVolumePrivilege", "SeNetworkLogonRight", "SeProfileSingleProcessPrivilege",
      "SeRemoteInteractiveLogonRight", "SeRemoteShutdownPrivilege", "SeRestorePrivilege",
      "SeSecurityPrivilege", "SeServiceLogonRight", "SeShutdownPrivilege", "SeSyncAgentPrivilege",
      "SeSystemEnvironmentPrivilege", "SeSystemProfilePrivilege", "SeSystemtimePrivilege",
      "SeTakeOwnershipPrivilege", "SeTcbPrivilege", "SeUndockPrivilege"};
  for (const char* r : kRights)
    if (equalNoCase(right, r)) return true;
  return false;
}

uint32_t grantRight(std::string_view sid, std::string_view right) {
  if (!isKnownRight(right)) return ERROR_NO_SUCH_PRIVILEGE;
  std::lock_guard guard(storeLock());
  Database* db = systemDatabase();
  if (!db) return ERROR_ACCESS_DENIED;
  Statement s(*db, "INSERT OR IGNORE INTO rights(sid, name) VALUES (?, ?)");
  s.bind(1, normalSid(sid)).bind(2, right);
  return s.run() ? NERR_Success : ERROR_ACCESS_DENIED;
}

uint32_t revokeRight(std::string_view sid, std::string_view right) {
  std::lock_guard guard(storeLock());
  Database* db = systemDatabase();
  if (!db) return ERROR_ACCESS_DENIED;
  Statement s(*db, "DELETE FROM rights WHERE sid=? AND name=?");
  s.bind(1, normalSid(sid)).bind(2, right);
  return s.run() ? NERR_Success : ERROR_ACCESS_DENIED;
}

std::vector<std::string> rightsOf(std::string_view sid) {
  std::lock_guard guard(storeLock());
  std::vector<std::string> out;
  Database* db = systemDatabase();
  if (!db) return out;
  Statement s(*db, "SELECT name FROM rights WHERE sid=? ORDER BY rowid");
  s.bind(1, normalSid(sid));
  while (s.step()) out.push_back(s.text(0));
  return out;
}

bool lookupAccountName(std::string_view full, AccountName& out) {
  std::string domain, name;
  split(full, domain, name);
  std::string computer = computerName();
  if (!name.empty()) {
    if (domain.empty() || equalNoCase(domain, kNtAuthority)) {
      if (const WellKnownSid* w = findWellKnownName(domain, name)) {
        out = {w->sid, w->domain, w->name, SidUse::WellKnownGroup};
        return true;
      }
    }
    if (auto a = findAccount(name)) {
      bool domainFits = domain.empty() || equalNoCase(domain, a->domain) ||
                        (a->domain == kBuiltinDomain && equalNoCase(domain, computer));
      if (domainFits) {
        out = {a->sid, a->domain, a->name,
               a->isGroup ? (a->domain == kBuiltinDomain ? SidUse::Alias : SidUse::Alias) : SidUse::User};
        return true;
      }
    }
    if (domain.empty() && equalNoCase(name, computer)) {
      out = {machineSid(), computer, computer, SidUse::Domain};
      return true;
    }
  }
  zv::path::setLastError(ERROR_NONE_MAPPED);
  return false;
}

bool lookupAccountSid(std::string_view sidText, AccountName& out) {
  std::string sid = normalSid(sidText);
  if (const WellKnownSid* w = findWellKnownSid(sid)) {
    out = {w->sid, w->domain, w->name, SidUse::WellKnownGroup};
    return true;
  }
  if (auto a = findAccountBySid(sid)) {
    out = {a->sid, a->domain, a->name, a->isGroup ? SidUse::Alias : SidUse::User};
    return true;
  }
  if (sid == machineSid()) {
    out = {sid, computerName(), computerName(), SidUse::Domain};
    return true;
  }
  zv::path::setLastError(ERROR_NONE_MAPPED);
  return false;
}

}  // namespace zv::system
