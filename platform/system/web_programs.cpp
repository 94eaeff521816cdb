// The web set-up's stand-in programs.
#include "platform/system/web_programs.h"

#include <unistd.h>

#include <climits>
#include <cstdint>

#include "platform/loader.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/system/accounts.h"
#include "platform/system/metabase.h"
#include "platform/system/programs.h"
#include "platform/system/secret_box.h"
#include "platform/system/windows_folder.h"

namespace zv::system {

namespace {

using zv::path::equalNoCase;
namespace mb = zv::system::metabase;

// Carries out three command-line tools as functions that take the arguments, write messages to a
// stream and return the exit code. One calls an entry point of a loaded library, one edits lists
// in the metabase, and one seals a user name and password into the registry. The last two
// functions lay out a Framework version folder whose aspnet_regiis link leads to the shared tool.
// The folder that link is started from matters later: the script maps are pointed at the
// aspnet_isapi.dll beside it, so the link and the marker must be made in the same folder.
std::string unquoted(std::string text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  return text;
}

// A folder of the stand-in Windows folder as the tools write it: the
// Windows folder, then "\" between the names below it.
std::string windowsForm(const std::string& folder) {
  // The character after the prefix must be a slash, so that a sibling such as /h/windows2 is not
  // taken for a folder inside /h/windows. A folder outside comes back unchanged.
  std::string windows = standInWindowsFolder();
  if (folder.size() > windows.size() && folder.compare(0, windows.size(), windows) == 0 && folder[windows.size()] == '/') {
    std::string rest = folder.substr(windows.size());
    // Only the part below the Windows folder changes: with /h/windows as that folder,
    // /h/windows/Microsoft.NET/Framework becomes /h/windows\Microsoft.NET\Framework.
    for (char& c : rest)
      if (c == '/') c = '\\';
    return windows + rest;
  }
  return folder;
}

// Resolves the folder but not the program itself. The program is usually a symbolic link to
// zvsystem, and following it would give the application directory instead of the version folder.
// If realpath fails, the folder is returned as it was written.
std::string realFolderOf(const std::string& programPath) {
  std::string native = zv::path::toNative(programPath);
  // A bare name without a slash tells nothing about the folder; the empty result makes the caller
  // answer with the usage code.
  if (native.find('/') == std::string::npos) return {};
  std::string folder = zv::path::parent(native);
  char buffer[PATH_MAX];
  if (::realpath(folder.c_str(), buffer)) return buffer;
  return folder;
}

}  // namespace

// Goes through the arguments once, in whatever order the switches and the file come; a second file
// name is a usage error. After a successful load each outcome runs on to the single unload at the
// end.
int regsvr32Program(const std::vector<std::string>& args, std::ostream& out) {
  bool unregister = false;
  std::string file;
  for (const std::string& a : args) {
    if (equalNoCase(a, "/u") || equalNoCase(a, "-u")) unregister = true;
    else if (equalNoCase(a, "/s") || equalNoCase(a, "-s")) continue;
    else if (file.empty()) file = unquoted(a);
    else return kExitUsage;
  }
  if (file.empty()) return kExitUsage;
  zv::loader::LibraryHandle library = zv::loader::load(file);
  if (!library) {
    out << "regsvr32: " << file << ": " << zv::loader::lastErrorText() << "\n";
    return kExitNotFound;
  }
  const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  // The entry point takes no arguments and answers a signed 32-bit result. Only 0 counts as
  // success, so any other answer, positive ones too, is reported as a failure.
  auto call = reinterpret_cast<int32_t (*)()>(zv::loader::symbol(library, entry));
  int code = kExitFailed;
  if (!call) out << "regsvr32: " << file << " has no " << entry << "\n";
  else if (call() == 0) code = 0;
  else out << "regsvr32: " << entry << " of " << file << " failed\n";
  // The unload has to follow the call, since the entry point's code lives in the library.
  zv::loader::unload(library);
  return code;
}

// Both forms need exactly two arguments and return from inside the try block; whatever matches
// neither form falls through to the usage text. A metabase error from any step ends in the one
// handler below.
int aspnetRegiisProgram(const std::string& programPath, const std::vector<std::string>& args, std::ostream& out) {
  try {
    if (args.size() == 2 && equalNoCase(args[0], "-s")) {
      std::string folder = realFolderOf(programPath);
      if (folder.empty()) return kExitUsage;
      std::string isapi = windowsForm(folder) + "\\aspnet_isapi.dll";
      mb::Object object = mb::Object::open("IIS://localhost/" + unquoted(args[1]));
      std::vector<std::string> maps = object.list("ScriptMaps");
      const char* extensions[] = {".aspx", ".ascx", ".axd"};
      std::vector<std::string> kept;
      for (const std::string& m : maps) {
        // The extension is the text before the first comma: ".aspx,C:\x.dll,1,GET" gives ".aspx".
        // An entry without a comma is compared whole.
        std::string extension = m.substr(0, m.find(','));
        bool ours = false;
        for (const char* e : extensions) ours = ours || equalNoCase(extension, e);
        if (!ours) kept.push_back(m);
      }
      // The old entries for these extensions were left out of the kept list above, so a second run
      // replaces them instead of adding duplicates.
      for (const char* e : extensions) kept.push_back(std::string(e) + "," + isapi + ",1,GET,HEAD,POST,DEBUG");
      object.put("ScriptMaps", mb::Value::ofList(kept));
      // The changed list is handed over with put and then committed with SetInfo; the success
      // message comes last, so an error thrown by either step prevents it.
      object.SetInfo();
      out << "Finished installing ASP.NET for " << args[1] << "\n";
      return 0;
    }
    if (args.size() == 2 && equalNoCase(args[0], "-ga")) {
      AccountName name;
      // The account is looked up before the metabase is opened, so an unknown name changes
      // nothing.
      if (!lookupAccountName(args[1], name)) {
        out << "aspnet_regiis: the account " << args[1] << " does not exist\n";
        return kExitNotFound;
      }
      mb::Object service = mb::Object::open("IIS://localhost/W3SVC");
      std::vector<std::string> accounts = service.list("AspNetAccessAccounts");
      // An account already listed, in whatever case, is a success without a write.
      for (const std::string& a : accounts)
        if (equalNoCase(a, args[1])) return 0;
      accounts.push_back(args[1]);
      service.put("AspNetAccessAccounts", mb::Value::ofList(accounts));
      service.SetInfo();
      return 0;
    }
  } catch (const mb::MetabaseError& e) {
    out << "aspnet_regiis: " << e.what() << "\n";
    return kExitFailed;
  }
  out << "usage: aspnet_regiis -s PATH | -ga ACCOUNT\n";
  return kExitUsage;
}

int aspnetSetregProgram(const std::vector<std::string>& args, std::istream& in, std::ostream& out) {
  std::string key, user;
  for (const std::string& a : args) {
    // The length test asks for at least one character after the colon, so a bare "-k:" is a usage
    // error. A value of two quotes passes here but unquotes to nothing and is caught after the
    // loop.
    if (a.size() > 3 && equalNoCase(a.substr(0, 3), "-k:")) key = unquoted(a.substr(3));
    else if (a.size() > 3 && equalNoCase(a.substr(0, 3), "-u:")) user = unquoted(a.substr(3));
    else return kExitUsage;
  }
  if (key.empty() || user.empty()) return kExitUsage;
  std::string password;
  std::getline(in, password);
  // Input with CR LF line ends leaves the carriage return on the line, and it would otherwise be
  // sealed as part of the password.
  if (!password.empty() && password.back() == '\r') password.pop_back();
  // Both values are sealed before either is written, so a failure to seal leaves the registry
  // untouched.
  std::string sealedUser = sealSecret(user), sealedPassword = sealSecret(password);
  if (sealedUser.empty() || sealedPassword.empty()) return kExitFailed;
  std::string subkey = key + "\\ASPNET_SETREG";
  if (!zv::reg::setString(zv::reg::Hive::LocalMachine, subkey, "userName", sealedUser) ||
      !zv::reg::setString(zv::reg::Hive::LocalMachine, subkey, "password", sealedPassword)) {
    out << "aspnet_setreg: HKLM\\" << subkey << " cannot be written\n";
    return kExitAccessDenied;
  }
  out << "The DACL on HKLM\\" << subkey << " has been set\n";
  return 0;
}

bool makeFrameworkVersion(const std::string& frameworkFolder, const std::string& version,
                          const std::string& processModelAttributes) {
  // The steps run in order and stop at the first failure: creating CONFIG also creates the version
  // folder that the marker and the link need. The attributes go into machine.config exactly as
  // given, so the caller must pass valid XML attribute text.
  std::string folder = zv::path::join(frameworkFolder, version);
  std::string target = zv::path::join(programDirectory(), "zvsystem");
  std::string link = zv::path::join(folder, "aspnet_regiis");
  if (!zv::path::createDirectories(zv::path::join(folder, "CONFIG")) ||
      !zv::path::writeFileAtomic(zv::path::join(folder, "aspnet_isapi.dll"), "") ||
      !zv::path::writeFileAtomic(zv::path::join(folder, "CONFIG/machine.config"),
                                 "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<configuration>\n  <system.web>\n"
                                 "    <processModel " + processModelAttributes +
                                     " />\n  </system.web>\n</configuration>\n"))
    return false;
  ::unlink(link.c_str());
  return ::symlink(target.c_str(), link.c_str()) == 0;
}

void ensureFrameworkFolders() {
  std::string dotnet = zv::path::join(standInWindowsFolder(), "Microsoft.NET");
  // The existence of Microsoft.NET alone decides, so versions already set up there are left as
  // they are.
  if (zv::path::exists(dotnet)) return;
  makeFrameworkVersion(zv::path::join(dotnet, "Framework"), "v2.0.50727");
}

}  // namespace zv::system
