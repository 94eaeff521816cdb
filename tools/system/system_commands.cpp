// zvsystem's commands.
#include "tools/system/system_commands.h"

#include <algorithm>
#include <cstdio>

#include "platform/paths.h"
#include "platform/system/accounts.h"
#include "platform/system/complus_catalog.h"
#include "platform/system/descriptor_store.h"
#include "platform/system/metabase.h"
#include "platform/system/programs.h"
#include "platform/system/web_programs.h"
#include "platform/system/windows_folder.h"
#include "tools/installer/permissions/editor.h"

namespace zv::tools {

namespace {

namespace sys = zv::system;

// The width is a minimum number of digits, not a limit: hex(5, 4) gives 0x0005, while
// hex(0x1F01FF, 1) gives 0x1F01FF. Eight digits and the prefix fit the buffer.
std::string hex(uint32_t value, int width) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%0*X", width, value);
  return buffer;
}

// A SID without a known account gives an empty string, so aclShow still prints the line with its
// last column empty.
std::string nameOf(const std::string& sid) {
  sys::AccountName name;
  if (!sys::lookupAccountSid(sid, name)) return {};
  return name.domain.empty() ? name.name : name.domain + "\\" + name.name;
}

// Items are not quoted or escaped, so a comma inside one cannot be told from a separator.
std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : ",") + item;
  return out;
}

// Prints one tab-separated record per line, with the first column naming the kind of record.
// Returns 0, or 2 when the descriptor cannot be read.
int aclShow(const std::string& target, std::ostream& out, std::ostream& err) {
  sys::SecurityDescriptor sd;
  bool ok;
  std::string key;
  // Three spellings of the registry prefix are accepted, in any letter case: "reg:hklm::SOFTWARE"
  // leaves the key "SOFTWARE". A bare prefix with nothing after it leaves the key empty, and the
  // target is then looked up as a file.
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

// The switches are joined back into one command text, because DoCacls takes a single string. Its
// result of 1 means success and is turned into exit code 0; any other result becomes 1.
int aclEdit(const std::vector<std::string>& switches, std::ostream& out) {
  std::string text;
  for (const std::string& s : switches) text += (text.empty() ? "" : " ") + s;
  int32_t result = zv::installer::permissions::DoCacls(text, [&](const std::string& line) { out << line << "\n"; });
  out.flush();
  return result == 1 ? 0 : 1;
}

int accounts(std::ostream& out) {
  for (const sys::Account& a : sys::listAccounts()) {
    // The same output column has two meanings: the members for a group, the groups it belongs to
    // for a user. The second column tells the reader which applies.
    std::vector<std::string> groups = a.isGroup ? sys::membersOf(a.sid) : sys::groupsOf(a.sid);
    out << a.name << "\t" << (a.isGroup ? "group" : "user") << "\t" << a.sid << "\t" << joined(groups) << "\t"
        << joined(sys::rightsOf(a.sid)) << "\t" << a.comment << "\n";
  }
  return 0;
}

// The password is the first line of the input, which keeps it out of the command's arguments. The
// answer is the exit code alone, 0 for a match and 1 otherwise.
int logon(const std::string& name, std::istream& in) {
  std::string password;
  std::getline(in, password);
  // getline removes the newline but leaves the carriage return of a CRLF line, which would
  // otherwise be checked as part of the password.
  if (!password.empty() && password.back() == '\r') password.pop_back();
  return sys::checkPassword(name, password) ? 0 : 1;
}

namespace mb = zv::system::metabase;

void printProperty(const std::string& name, const mb::Value& value, std::ostream& out) {
  // Tested before the kind of value, so a secret held as a list is masked too. The output tells an
  // empty secret from a set one without showing it.
  if (mb::isSecretProperty(name)) {
    out << name << "\t" << (value.asText().empty() ? "" : "(set)") << "\n";
  } else if (value.kind == mb::Value::Kind::List) {
    // A list takes one line per item with the name repeated, so an empty list prints nothing.
    for (const std::string& item : value.list) out << name << "\t" << item << "\n";
  } else {
    out << name << "\t" << value.asText() << "\n";
  }
}

// A value typed as the property already is; a new one is a list when more
// than one value is given, a number or a boolean when it reads as one.
mb::Value typedValue(const mb::Object& object, const std::string& property, const std::vector<std::string>& values) {
  mb::Value::Kind kind = mb::Value::Kind::Text;
  // The existing kind wins over the look of the text: "123" given to a Text property stays text.
  // Guessing is left for properties the object does not have yet.
  if (object.has(property)) {
    kind = object.get(property).kind;
  } else if (values.size() != 1) {
    // Besides choosing a list, this branch guarantees that the ones below have exactly one value
    // when they read values[0].
    kind = mb::Value::Kind::List;
  } else if (!values[0].empty() && values[0].find_first_not_of("-0123456789") == std::string::npos &&
             values[0] != "-") {
    kind = mb::Value::Kind::Number;
  } else if (zv::path::equalNoCase(values[0], "True") || zv::path::equalNoCase(values[0], "False")) {
    kind = mb::Value::Kind::Boolean;
  }
  std::string joined;
  // Several words given to an existing single-valued property become one text: My Site, typed as
  // two arguments, is stored as "My Site".
  for (const std::string& v : values) joined += (joined.empty() ? "" : " ") + v;
  switch (kind) {
    case mb::Value::Kind::List: return mb::Value::ofList(values);
    // stoll throws when an existing Number property is given text such as "abc". metabaseCommand
    // catches that and returns 1 before put or SetInfo is reached.
    case mb::Value::Kind::Number: return mb::Value::ofNumber(std::stoll(joined));
    // Text other than True, in any letter case, or 1 counts as false.
    case mb::Value::Kind::Boolean: return mb::Value::ofBoolean(zv::path::equalNoCase(joined, "True") || joined == "1");
    case mb::Value::Kind::Text: break;
  }
  return mb::Value::ofText(joined);
}

// The caller must pass at least three arguments, since the verb and path are read before any count
// is checked. A result of 0 or more is an exit code; -1 means that the verb and its number of
// arguments matched no command.
int metabaseCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const std::string& verb = args[1];
  const std::string& path = args[2];
  try {
    if (verb == "list" && args.size() == 3) {
      for (const mb::Object& child : mb::Object::open(path).children())
        out << child.Name() << "\t" << child.Class() << "\n";
      return 0;
    }
    if (verb == "get" && (args.size() == 3 || args.size() == 4)) {
      mb::Object object = mb::Object::open(path);
      if (args.size() == 4) {
        printProperty(args[3], object.get(args[3]), out);
        return 0;
      }
      out << "Class\t" << object.Class() << "\n" << "Name\t" << object.Name() << "\n";
      for (const auto& [name, value] : object.properties()) printProperty(name, value, out);
      return 0;
    }
    if (verb == "set" && args.size() >= 5) {
      mb::Object object = mb::Object::open(path);
      // Indexes 0 to 3 hold metabase, set, the path and the property, so the values start at 4.
      // The size check above ensures that there is at least one.
      std::vector<std::string> values(args.begin() + 4, args.end());
      object.put(args[3], typedValue(object, args[3], values));
      object.SetInfo();
      return 0;
    }
    if (verb == "create" && args.size() == 4) {
      // A new object is created through its parent, so the path is split at the last slash:
      // "A/B/C" opens "A/B" and creates "C" there.
      size_t slash = path.rfind('/');
      if (slash == std::string::npos) return 2;
      mb::Object child = mb::Object::open(path.substr(0, slash)).Create(args[3], path.substr(slash + 1));
      child.put("KeyType", mb::Value::ofText(args[3]));
      child.SetInfo();
      return 0;
    }
    if (verb == "delete" && args.size() == 3) {
      size_t slash = path.rfind('/');
      if (slash == std::string::npos) return 2;
      // The object is opened first to learn its class, which the parent's Delete takes along with
      // the name and which the command line does not supply.
      mb::Object object = mb::Object::open(path);
      mb::Object::open(path.substr(0, slash)).Delete(object.Class(), object.Name());
      return 0;
    }
  } catch (const mb::MetabaseError& e) {
    err << "zvsystem: " << path << ": " << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    // Takes the remaining failures, such as a number that stoll rejects, so that a mistyped value
    // ends in a message and exit code 1.
    err << "zvsystem: " << e.what() << "\n";
    return 1;
  }
  return -1;
}

int complusList(std::ostream& out, std::ostream& err) {
  try {
    for (const zv::system::complus::Application& a : zv::system::complus::applications()) {
      // Several components can share one library, so each DLL is listed once per application, in
      // the order first met.
      std::vector<std::string> dlls;
      for (const auto& c : a.components)
        if (std::find(dlls.begin(), dlls.end(), c.dll) == dlls.end()) dlls.push_back(c.dll);
      out << a.name << "\t" << a.identity << "\t" << joined(dlls) << "\n";
    }
  } catch (const std::exception& e) {
    err << "zvsystem: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

// Returns the exit code 2 so that a caller can print the help and finish in one statement.
int usage(std::ostream& err) {
  err << "usage: zvsystem acl show TARGET | acl edit SWITCHES... | accounts | logon NAME\n"
         "       zvsystem metabase list PATH | metabase get PATH [PROPERTY] | metabase set PATH PROPERTY VALUE...\n"
         "       zvsystem metabase create PATH CLASS | metabase delete PATH | complus list\n";
  return 2;
}

}  // namespace

// One program serves under several names. A name that matches a known Windows tool hands all the
// arguments to that tool's implementation; under any other name the first arguments select one of
// zvsystem's own commands. Whatever matches neither ends in the usage text.
int runSystemProgram(const std::string& name, const std::vector<std::string>& args, std::istream& in,
                     std::ostream& out, std::ostream& err, const std::string& programPath) {
  // Done before any dispatch, so the tools and the commands alike start with the folder ensured.
  sys::ensureWindowsFolder();
  std::string program = zv::path::upperCase(name);
  // The name is already in upper case, so "cacls.exe" and "CACLS" both end up as "CACLS". A name
  // that is nothing but the extension is left alone.
  if (program.size() > 4 && program.substr(program.size() - 4) == ".EXE") program.resize(program.size() - 4);
  if (program == "CACLS") return sys::caclsProgram(args, in, out);
  if (program == "NET") return sys::netProgram(args, out);
  if (program == "SETACL") return sys::setAclProgram(args, out);
  if (program == "ZVSETPRIV") return sys::setPrivProgram(args, out);
  if (program == "REGSVR32") return sys::regsvr32Program(args, out);
  if (program == "ASPNET_REGIIS") return sys::aspnetRegiisProgram(programPath, args, out);
  if (program == "ASPNET_SETREG") return sys::aspnetSetregProgram(args, in, out);

  // Extra arguments after the target make this fail and fall through to the usage text, whereas
  // acl edit accepts any number of switches.
  if (args.size() >= 3 && args[0] == "acl" && args[1] == "show" && args.size() == 3) return aclShow(args[2], out, err);
  if (args.size() >= 3 && args[0] == "acl" && args[1] == "edit")
    return aclEdit(std::vector<std::string>(args.begin() + 2, args.end()), out);
  if (args.size() == 1 && args[0] == "accounts") return accounts(out);
  if (args.size() == 2 && args[0] == "logon") return logon(args[1], in);
  if (args.size() >= 3 && args[0] == "metabase") {
    int code = metabaseCommand(args, out, err);
    // A result of -1 falls through to the usage text below, so a wrong verb or argument count is
    // answered in one place.
    if (code >= 0) return code;
  }
  if (args.size() == 2 && args[0] == "complus" && args[1] == "list") return complusList(out, err);
  return usage(err);
}

}  // namespace zv::tools
