// POSIX access lists from descriptors (libacl).
#include "platform/system/posix_acl.h"

#include <acl/libacl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/acl.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>

#include "platform/paths.h"
#include "platform/system/accounts.h"

namespace zv::system {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// POSIX ids by name, remembered for the process.
std::optional<id_t> posixId(const std::string& name, bool group) {
  static std::mutex lock;
  static std::map<std::pair<bool, std::string>, std::optional<id_t>> known;
  std::lock_guard guard(lock);
  auto key = std::make_pair(group, name);
  auto it = known.find(key);
  if (it != known.end()) return it->second;
  std::optional<id_t> id;
  char buffer[16384];
  if (group) {
    struct group entry, *found = nullptr;
    if (getgrnam_r(name.c_str(), &entry, buffer, sizeof buffer, &found) == 0 && found) id = found->gr_gid;
  } else {
    struct passwd entry, *found = nullptr;
    if (getpwnam_r(name.c_str(), &entry, buffer, sizeof buffer, &found) == 0 && found) id = found->pw_uid;
  }
  known[key] = id;
  return id;
}

unsigned permsOf(uint32_t mask, bool isFolder) {
  unsigned perms = 0;
  if (mask & (FILE_READ_DATA | GENERIC_READ | GENERIC_ALL)) perms |= isFolder ? 5 : 4;
  if (mask & (FILE_WRITE_DATA | FILE_APPEND_DATA | GENERIC_WRITE | GENERIC_ALL)) perms |= 2;
  if (mask & (FILE_EXECUTE | GENERIC_EXECUTE | GENERIC_ALL)) perms |= 1;
  return perms;
}

std::optional<PosixGrant> grantFor(const Ace& ace, bool isFolder) {
  if (ace.type != ACCESS_ALLOWED_ACE_TYPE) return std::nullopt;
  unsigned perms = permsOf(ace.mask, isFolder);
  if (!perms) return std::nullopt;
  AccountName account;
  if (!lookupAccountSid(ace.sid, account) || account.name.empty()) return std::nullopt;
  bool group = account.use != SidUse::User;
  auto id = posixId(lower(account.name), group);
  if (!id) return std::nullopt;
  return PosixGrant{group, *id, perms};
}

std::vector<PosixGrant> merged(std::vector<PosixGrant> grants) {
  std::sort(grants.begin(), grants.end(), [](const PosixGrant& a, const PosixGrant& b) {
    return a.isGroup != b.isGroup ? !a.isGroup : a.id < b.id;
  });
  std::vector<PosixGrant> out;
  for (const PosixGrant& g : grants) {
    if (!out.empty() && out.back().isGroup == g.isGroup && out.back().id == g.id) out.back().perms |= g.perms;
    else out.push_back(g);
  }
  return out;
}

}  // namespace

std::vector<PosixGrant> posixGrantsOf(const std::vector<Ace>& dacl, bool isFolder) {
  std::vector<PosixGrant> grants;
  for (const Ace& ace : dacl)
    if (appliesToItem(ace))
      if (auto g = grantFor(ace, isFolder)) grants.push_back(*g);
  return merged(std::move(grants));
}

std::vector<PosixGrant> inheritablePosixGrants(const std::vector<Ace>& dacl) {
  std::vector<PosixGrant> grants;
  for (const Ace& ace : dacl) {
    if (!(ace.flags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE))) continue;
    if (auto g = grantFor(ace, (ace.flags & CONTAINER_INHERIT_ACE) != 0)) {
      // The flags decide what reaches files and folders below.
      g->perms |= unsigned(ace.flags & 7) << 3;
      grants.push_back(*g);
    }
  }
  return merged(std::move(grants));
}

bool applyPosixGrants(const std::string& path, const std::vector<PosixGrant>& grants) {
  acl_t current = acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
  if (!current) return grants.empty();
  // Nothing named now and nothing to name: leave the item alone.
  bool hasNamed = false;
  acl_entry_t entry;
  for (int which = ACL_FIRST_ENTRY; acl_get_entry(current, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
    acl_tag_t tag;
    acl_get_tag_type(entry, &tag);
    if (tag == ACL_USER || tag == ACL_GROUP) hasNamed = true;
  }
  if (!hasNamed && grants.empty()) {
    acl_free(current);
    return true;
  }
  acl_t next = acl_init(static_cast<int>(grants.size()) + 4);
  for (int which = ACL_FIRST_ENTRY; acl_get_entry(current, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
    acl_tag_t tag;
    acl_get_tag_type(entry, &tag);
    if (tag != ACL_USER_OBJ && tag != ACL_GROUP_OBJ && tag != ACL_OTHER) continue;
    acl_entry_t copy;
    acl_create_entry(&next, &copy);
    acl_copy_entry(copy, entry);
  }
  acl_free(current);
  for (const PosixGrant& g : grants) {
    acl_entry_t e;
    acl_create_entry(&next, &e);
    acl_set_tag_type(e, g.isGroup ? ACL_GROUP : ACL_USER);
    if (g.isGroup) {
      gid_t gid = static_cast<gid_t>(g.id);
      acl_set_qualifier(e, &gid);
    } else {
      uid_t uid = static_cast<uid_t>(g.id);
      acl_set_qualifier(e, &uid);
    }
    acl_permset_t set;
    acl_get_permset(e, &set);
    acl_clear_perms(set);
    if (g.perms & 4) acl_add_perm(set, ACL_READ);
    if (g.perms & 2) acl_add_perm(set, ACL_WRITE);
    if (g.perms & 1) acl_add_perm(set, ACL_EXECUTE);
    acl_set_permset(e, set);
  }
  bool ok = (grants.empty() || acl_calc_mask(&next) == 0) && acl_set_file(path.c_str(), ACL_TYPE_ACCESS, next) == 0;
  acl_free(next);
  return ok;
}

}  // namespace zv::system
