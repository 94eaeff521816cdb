// zvsystem's commands.
#include "tools/system/system_commands.h"

#include <cstdio>

#include "platform/paths.h"
#include "platform/system/accounts.h"
#include "platform/system/descriptor_store.h"
#include "platform/system/programs.h"
#include "platform/system/windows_folder.h"
#include "tools/installer/permissions/editor.h"

namespace zv::tools {

namespace {

namespace sys = zv::system;

std::string hex(uint32_t value, int width) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%0*X", width, value);
  return buffer;
}

std::string nameOf(const std::string& sid) {
  sys::AccountName name;
  if (!sys::lookupAccountSid(sid, name)) return {};
  return name.domain.empty() ? name.name : name.domain + "\\" + name.name;
}

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : ",") + item;
  return out;
}

int aclShow(const std::string& target, std::ostream& out, std::ostream& err) {
  sys::SecurityDescriptor sd;
  bool ok;
  std::string key;
  for (const char* prefix : {"REG:HKLM::", "REG:HKLM\\", "REG:HKLM/"}) {
    std::string p(prefix);
    if (target.size() > p.size() && zv::path::equalNoCase(target.substr(0, p.size()), p)) key = target.substr(p.size());
  }
  ok = key.empty() ? sys::getFileDescriptor(target, sd) : sys::getKeyDescriptor(key, sd);
  if (!ok) {
    err << "zvsystem: " << target << ": " << zv::path::errorText(zv::path::lastError()) << "\n";
    return 2;
  }
  out << "control\t" << hex(sd.control, 4) << "\n";
  out << "owner\t" << sd.owner << "\t" << nameOf(sd.owner) << "\n";
  for (const sys::Ace& ace : sd.dacl)
    out << "ace\t" << (ace.type == sys::ACCESS_DENIED_ACE_TYPE ? "DENY" : "ALLOW") << "\t" << hex(ace.flags, 2) << "\t"
        << hex(ace.mask, 1) << "\t" << ace.sid << "\t" << nameOf(ace.sid) << "\n";
  return 0;
}

int aclEdit(const std::vector<std::string>& switches, std::ostream& out) {
  std::string text;
  for (const std::string& s : switches) text += (text.empty() ? "" : " ") + s;
  int32_t result = zv::installer::permissions::DoCacls(text, [&](const std::string& line) { out << line << "\n"; });
  out.flush();
  return result == 1 ? 0 : 1;
}

int accounts(std::ostream& out) {
  for (const sys::Account& a : sys::listAccounts()) {
    std::vector<std::string> groups = a.isGroup ? sys::membersOf(a.sid) : sys::groupsOf(a.sid);
    out << a.name << "\t" << (a.isGroup ? "group" : "user") << "\t" << a.sid << "\t" << joined(groups) << "\t"
        << joined(sys::rightsOf(a.sid)) << "\t" << a.comment << "\n";
  }
  return 0;
}

int logon(const std::string& name, std::istream& in) {
  std::string password;
  std::getline(in, password);
  if (!password.empty() && password.back() == '\r') password.pop_back();
  return sys::checkPassword(name, password) ? 0 : 1;
}

int usage(std::ostream& err) {
  err << "usage: zvsystem acl show TARGET | acl edit SWITCHES... | accounts | logon NAME\n";
  return 2;
}

}  // namespace

int runSystemProgram(const std::string& name, const std::vector<std::string>& args, std::istream& in,
                     std::ostream& out, std::ostream& err) {
  sys::ensureWindowsFolder();
  std::string program = zv::path::upperCase(name);
  if (program.size() > 4 && program.substr(program.size() - 4) == ".EXE") program.resize(program.size() - 4);
  if (program == "CACLS") return sys::caclsProgram(args, in, out);
  if (program == "NET") return sys::netProgram(args, out);
  if (program == "SETACL") return sys::setAclProgram(args, out);
  if (program == "ZVSETPRIV") return sys::setPrivProgram(args, out);

  if (args.size() >= 3 && args[0] == "acl" && args[1] == "show" && args.size() == 3) return aclShow(args[2], out, err);
  if (args.size() >= 3 && args[0] == "acl" && args[1] == "edit")
    return aclEdit(std::vector<std::string>(args.begin() + 2, args.end()), out);
  if (args.size() == 1 && args[0] == "accounts") return accounts(out);
  if (args.size() == 2 && args[0] == "logon") return logon(args[1], in);
  return usage(err);
}

}  // namespace zv::tools
