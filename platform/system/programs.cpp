// The stand-in programs.
#include "platform/system/programs.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "platform/system/accounts.h"
#include "platform/system/descriptor_store.h"
#include "platform/system/system_store.h"

namespace zv::system {

namespace {

using zv::path::equalNoCase;

std::string upperText(std::string_view s) { return zv::path::upperCase(s); }

// A switch of the programs: "/" or "-" and a word (a path is none).
bool isSwitch(const std::string& a) {
  return a.size() >= 2 && (a[0] == '/' || a[0] == '-') && a.find('/', 1) == std::string::npos;
}

// ---- cacls

constexpr uint32_t kRead = 0x1200A9, kWrite = 0x120116, kChange = 0x1301BF;

bool maskOfLetter(const std::string& letter, uint32_t& mask) {
  std::string l = upperText(letter);
  if (l == "N") mask = 0;
  else if (l == "R") mask = kRead;
  else if (l == "W") mask = kWrite;
  else if (l == "C") mask = kChange;
  else if (l == "F") mask = FILE_ALL_ACCESS;
  else return false;
  return true;
}

std::string letterOfMask(uint32_t mask) {
  if (mask == FILE_ALL_ACCESS) return "F";
  if (mask == kChange) return "C";
  if (mask == kRead) return "R";
  if (mask == kWrite) return "W";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "(special access: 0x%X)", mask);
  return buffer;
}

std::string displayName(const std::string& sid) {
  AccountName name;
  if (!lookupAccountSid(sid, name)) return sid;
  return name.domain.empty() ? name.name : name.domain + "\\" + name.name;
}

struct CaclsEntry {
  std::string sid;
  uint32_t mask = 0;
};

struct CaclsRequest {
  std::string target;
  bool tree = false, edit = false, continueOnError = false;
  std::vector<CaclsEntry> grants, replaces;
  std::vector<std::string> revokes, denies;
};

std::string aceText(const Ace& ace) {
  std::string flags;
  if (ace.flags & INHERITED_ACE) flags += "(ID)";
  if (ace.flags & OBJECT_INHERIT_ACE) flags += "(OI)";
  if (ace.flags & CONTAINER_INHERIT_ACE) flags += "(CI)";
  if (ace.flags & NO_PROPAGATE_INHERIT_ACE) flags += "(NP)";
  if (ace.flags & INHERIT_ONLY_ACE) flags += "(IO)";
  return displayName(ace.sid) + ":" + flags + (ace.type == ACCESS_DENIED_ACE_TYPE ? "N" : letterOfMask(ace.mask));
}

void listEntries(const std::string& path, std::ostream& out) {
  SecurityDescriptor sd;
  if (!getFileDescriptor(path, sd)) return;
  std::string indent(path.size() + 1, ' ');
  bool first = true;
  for (const Ace& ace : sd.dacl) {
    out << (first ? path + " " : indent) << aceText(ace) << "\n";
    first = false;
  }
  if (first) out << path << " \n";
}

bool changeItem(const CaclsRequest& r, const std::string& path, bool isFolder, std::ostream& out) {
  SecurityDescriptor sd;
  bool present = false;
  if (!getStoredFileDescriptor(path, sd, present)) return false;
  std::vector<Ace> own;
  if (r.edit)
    for (const Ace& a : sd.dacl)
      if (!(a.flags & INHERITED_ACE)) own.push_back(a);
  auto drop = [&](const std::string& sid) {
    own.erase(std::remove_if(own.begin(), own.end(), [&](const Ace& a) { return a.sid == sid; }), own.end());
  };
  uint8_t flags = isFolder ? OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE : 0;
  for (const std::string& sid : r.revokes) drop(sid);
  for (const CaclsEntry& e : r.replaces) {
    drop(e.sid);
    if (e.mask) own.push_back(Ace{ACCESS_ALLOWED_ACE_TYPE, flags, e.mask, e.sid});
  }
  for (const CaclsEntry& e : r.grants)
    if (e.mask) own.push_back(Ace{ACCESS_ALLOWED_ACE_TYPE, flags, e.mask, e.sid});
  for (const std::string& sid : r.denies) own.push_back(Ace{ACCESS_DENIED_ACE_TYPE, flags, FILE_ALL_ACCESS, sid});
  // Deny entries before allow entries, each in their order.
  std::stable_partition(own.begin(), own.end(), [](const Ace& a) { return a.type == ACCESS_DENIED_ACE_TYPE; });
  sd.dacl = own;
  if (!r.edit) sd.control = kProtectedControl;
  bool ok = setFileDescriptor(path, sd);
  out << (isFolder ? "processed dir: " : "processed file: ") << path << "\n";
  return ok;
}

bool changeTree(const CaclsRequest& r, const std::string& folder, std::ostream& out) {
  bool ok = true;
  for (const zv::path::DirEntry& e : zv::path::list(folder)) {
    std::string child = zv::path::join(folder, e.name);
    if (!changeItem(r, child, e.isDirectory, out)) {
      ok = false;
      if (!r.continueOnError) return false;
    }
    if (e.isDirectory && !changeTree(r, child, out) && !r.continueOnError) return false;
  }
  return ok;
}

bool accountSid(const std::string& name, std::string& sid, std::ostream& out) {
  AccountName found;
  if (!lookupAccountName(name, found)) {
    out << "No mapping between account names and security IDs was done.\n";
    return false;
  }
  sid = found.sid;
  return true;
}

}  // namespace

int caclsProgram(const std::vector<std::string>& args, std::istream& in, std::ostream& out) {
  // The first argument is the file: an absolute path here begins with "/".
  if (args.empty() || args[0] == "/?") {
    out << "Displays or modifies access control lists (ACLs) of files\n";
    return kExitUsage;
  }
  CaclsRequest r;
  r.target = args[0];
  bool listOnly = args.size() == 1;
  for (size_t i = 1; i < args.size(); ++i) {
    std::string s = upperText(args[i]);
    if (s == "/T") r.tree = true;
    else if (s == "/E") r.edit = true;
    else if (s == "/C") r.continueOnError = true;
    else if (s == "/G" || s == "/P" || s == "/R" || s == "/D") {
      bool withPerm = s == "/G" || s == "/P";
      size_t taken = 0;
      while (i + 1 < args.size() && !isSwitch(args[i + 1])) {
        std::string entry = args[++i];
        std::string name = entry, letter;
        size_t colon = entry.rfind(':');
        if (withPerm) {
          if (colon == std::string::npos) {
            out << "Invalid arguments.\n";
            return kExitUsage;
          }
          name = entry.substr(0, colon);
          letter = entry.substr(colon + 1);
        }
        CaclsEntry e;
        if (withPerm && !maskOfLetter(letter, e.mask)) {
          out << "Invalid arguments.\n";
          return kExitUsage;
        }
        if (!accountSid(name, e.sid, out)) return kExitFailed;
        if (s == "/G") r.grants.push_back(e);
        else if (s == "/P") r.replaces.push_back(e);
        else if (s == "/R") r.revokes.push_back(e.sid);
        else r.denies.push_back(e.sid);
        ++taken;
      }
      if (!taken) {
        out << "Invalid arguments.\n";
        return kExitUsage;
      }
    } else {
      out << "Invalid arguments.\n";
      return kExitUsage;
    }
  }
  if (!r.revokes.empty() && !r.edit) {
    out << "Invalid arguments.\n";
    return kExitUsage;
  }
  // The items: the target, or the matches of its last part's wildcards.
  std::string native = descriptorPath(r.target);
  std::vector<std::pair<std::string, bool>> items;
  std::string last = zv::path::fileName(native);
  if (last.find_first_of("*?") != std::string::npos) {
    std::string folder = zv::path::parent(native);
    for (const zv::path::DirEntry& e : zv::path::list(folder, last))
      items.emplace_back(zv::path::join(folder, e.name), e.isDirectory);
  } else {
    struct stat st;
    if (::stat(native.c_str(), &st) == 0) items.emplace_back(native, S_ISDIR(st.st_mode));
  }
  if (items.empty()) {
    out << "The system cannot find the file specified.\n";
    return kExitNotFound;
  }
  if (listOnly) {
    for (const auto& item : items) listEntries(item.first, out);
    return 0;
  }
  if (!r.edit) {
    out << "Are you sure (Y/N)?";
    std::string answer;
    std::getline(in, answer);
    out << "\n";
    if (answer.empty() || (answer[0] != 'y' && answer[0] != 'Y')) return 0;
  }
  bool ok = true;
  for (const auto& [path, isFolder] : items) {
    if (!changeItem(r, path, isFolder, out)) {
      ok = false;
      if (!r.continueOnError) break;
    }
    if (r.tree && isFolder && !changeTree(r, path, out)) {
      ok = false;
      if (!r.continueOnError) break;
    }
  }
  if (!ok) out << "Access is denied.\n";
  return ok ? 0 : kExitAccessDenied;
}

// ---- net

int netProgram(const std::vector<std::string>& args, std::ostream& out) {
  auto systemError = [&](uint32_t code, const char* text) {
    out << "System error " << code << " has occurred.\n\n" << text << "\n\n";
    return kExitNotFound;
  };
  if (args.empty() || !equalNoCase(args[0], "LOCALGROUP")) {
    out << "The syntax of this command is:\n\nNET LOCALGROUP [groupname [/ADD | /DELETE] name ...]\n";
    return 1;
  }
  if (args.size() == 1) {
    out << "\nAliases for \\\\" << computerName() << "\n\n";
    for (const Account& a : listAccounts())
      if (a.isGroup) out << "*" << a.name << "\n";
    out << "The command completed successfully.\n\n";
    return 0;
  }
  auto group = findAccount(args[1]);
  if (!group || !group->isGroup) return systemError(ERROR_NO_SUCH_ALIAS, "The specified local group does not exist.");
  if (args.size() == 2) {
    out << "Alias name     " << group->name << "\nComment        " << group->comment << "\n\nMembers\n\n";
    for (const std::string& m : membersOf(group->sid)) out << m << "\n";
    out << "The command completed successfully.\n\n";
    return 0;
  }
  bool add = equalNoCase(args[2], "/ADD"), remove = equalNoCase(args[2], "/DELETE") || equalNoCase(args[2], "/DEL");
  if ((!add && !remove) || args.size() < 4) {
    out << "The syntax of this command is:\n\nNET LOCALGROUP [groupname [/ADD | /DELETE] name ...]\n";
    return 1;
  }
  for (size_t i = 3; i < args.size(); ++i) {
    uint32_t code = add ? addGroupMember(group->name, args[i]) : removeGroupMember(group->name, args[i]);
    if (code == ERROR_MEMBER_IN_ALIAS)
      return systemError(code, "The specified account name is already a member of the group.");
    if (code == ERROR_NO_SUCH_MEMBER)
      return systemError(code, ("There is no such global user or group: " + args[i] + ".").c_str());
    if (code != 0) return systemError(code, "The command could not be carried out.");
  }
  out << "The command completed successfully.\n\n";
  return 0;
}

// ---- setacl

int setAclProgram(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() < 4 || !equalNoCase(args[1], "/registry")) {
    out << "SetACL OBJECT /registry /grant|/revoke ACCOUNT [/read|/write|/full]\n";
    return kExitUsage;
  }
  std::string object = zv::path::toNative(args[0]);
  for (char& c : object)
    if (c == '/') c = '\\';
  if (object.rfind("\\\\", 0) == 0) {
    size_t cut = object.find('\\', 2);
    std::string machine = object.substr(2, cut == std::string::npos ? std::string::npos : cut - 2);
    if (!isThisMachine(machine)) {
      out << "ERROR: The network path was not found.\n";
      return kExitNotFound;
    }
    // The remote path goes through the remote registry service.
    zv::service::Status status;
    if (!zv::service::query("RemoteRegistry", status) || status.currentState != zv::service::SERVICE_RUNNING) {
      out << "ERROR: The remote registry service is not running.\n";
      return kExitFailed;
    }
    object = cut == std::string::npos ? std::string() : object.substr(cut + 1);
  }
  const std::string hive = "MACHINE\\";
  if (object.size() < hive.size() || !equalNoCase(object.substr(0, hive.size()), hive)) {
    out << "ERROR: Only keys of MACHINE are known.\n";
    return kExitUsage;
  }
  std::string key = object.substr(hive.size());
  if (!zv::reg::keyExists(zv::reg::Hive::LocalMachine, key)) {
    out << "ERROR: The key " << key << " was not found.\n";
    return kExitNotFound;
  }
  bool grant = equalNoCase(args[2], "/grant"), revoke = equalNoCase(args[2], "/revoke");
  uint32_t mask = 0;
  if (grant) {
    std::string right = args.size() > 4 ? args[4] : "";
    if (equalNoCase(right, "/read")) mask = KEY_READ;
    else if (equalNoCase(right, "/write")) mask = 0x20006;
    else if (equalNoCase(right, "/full")) mask = 0xF003F;
  }
  if ((!grant && !revoke) || (grant && !mask)) {
    out << "SetACL OBJECT /registry /grant|/revoke ACCOUNT [/read|/write|/full]\n";
    return kExitUsage;
  }
  std::string sid;
  if (!accountSid(args[3], sid, out)) return kExitFailed;
  SecurityDescriptor sd;
  if (!getKeyDescriptor(key, sd)) return kExitNotFound;
  std::vector<Ace> own;
  for (const Ace& a : sd.dacl)
    if (!(a.flags & INHERITED_ACE) && !(a.sid == sid && a.type == ACCESS_ALLOWED_ACE_TYPE)) own.push_back(a);
  if (grant) own.push_back(Ace{ACCESS_ALLOWED_ACE_TYPE, CONTAINER_INHERIT_ACE, mask, sid});
  sd.dacl = own;
  if (!setKeyDescriptor(key, sd)) {
    out << "ERROR: Access is denied.\n";
    return kExitAccessDenied;
  }
  out << "SetACL finished successfully.\n";
  return 0;
}

// ---- zvsetpriv

int setPrivProgram(const std::vector<std::string>& args, std::ostream& out) {
  if (args.size() != 2) {
    out << "ZVSetPriv ACCOUNT RIGHT\n";
    return kExitUsage;
  }
  AccountName account;
  if (!lookupAccountName(args[0], account)) {
    out << "No mapping between account names and security IDs was done.\n";
    return kExitNotFound;
  }
  if (grantRight(account.sid, args[1]) != 0) {
    out << "A specified privilege does not exist.\n";
    return kExitUnknownRight;
  }
  return 0;
}

}  // namespace zv::system
