// Folder grants and the access check.
#include "tools/installer/folder_grants.h"

#include <exception>

#include "platform/paths.h"
#include "platform/system/accounts.h"
#include "platform/system/descriptor_store.h"
#include "platform/system/windows_folder.h"
#include "tools/common/tool_shell.h"
#include "tools/installer/permissions/editor.h"
#include "tools/installer/routines.h"

namespace zv::installer {

namespace {

namespace sys = zv::system;

// A failure of a grant's own steps, told as "Error in <routine>:<n> <text>".
struct GrantFailure {
  long number;
  std::string description;
};

// The permission editor with the switch text; else CACLS with the same
// switches and "y" for its question (its exit code is not looked at).
void grant(Installer& installer, const std::string& path, const std::vector<std::string>& switches,
           const std::string& entry) {
  std::string text = "\"" + path + "\"";
  for (const std::string& s : switches) text += " " + s;
  text += " " + entry;
  int32_t handled = permissions::DoCacls(text, [&](const std::string& line) { installer.writeLog(line); });
  if (handled == 1) {
    installer.writeLog("Called:" + permissions::maskedSwitchText(text));
    return;
  }
  sys::ensureWindowsFolder();
  std::string cacls = sys::findProgram(zv::tools::getSystemFolder(), "CACLS.EXE");
  std::string program = cacls.empty() ? zv::path::join(zv::tools::getSystemFolder(), "cacls") : cacls;
  installer.writeLog("Running:" + program + " " + permissions::maskedSwitchText(text));
  std::vector<std::string> argv = {program, path};
  argv.insert(argv.end(), switches.begin(), switches.end());
  argv.push_back(entry);
  zv::tools::RunRequest request = zv::tools::answeringYes(argv);
  bool started = false;
  request.started = &started;
  if (!cacls.empty()) zv::tools::runAndWait(request);
  if (!started) {
    installer.writeLog("Could not create shell");
    throw GrantFailure{2, zv::path::errorText(2)};
  }
}

template <typename Body>
bool guarded(Installer& installer, const char* routine, Body body) {
  try {
    return body();
  } catch (const GrantFailure& f) {
    installer.writeLog(std::string("Error in ") + routine + ":" + std::to_string(f.number) + " " + f.description);
  } catch (const RoutineError& e) {
    installer.writeLog(std::string("Error in ") + routine + ":" + std::to_string(e.number()) + " " + e.what());
  } catch (const std::exception& e) {
    installer.writeLog(std::string("Error in ") + routine + ":0 " + e.what());
  }
  return false;
}

}  // namespace

bool AccountHasAccessEntry(Installer& installer, const std::string& account, const std::string& path) {
  sys::AccountName found;
  if (!sys::lookupAccountName(account, found)) {
    installer.writeLog("Error: Unable to Lookup the Current User Account: " + account);
    return false;
  }
  sys::SecurityDescriptor sd;
  if (!sys::getFileDescriptor(path, sd)) {
    installer.writeLog("Error (0, LastError = " + std::to_string(zv::path::lastError()) +
                       ": Unable to Get the File Security Descriptor for FileName: " + path);
    return false;
  }
  if (!(sd.control & sys::SE_DACL_PRESENT)) {
    installer.writeLog("Error: No ACL Information Available for this File");
    return false;
  }
  for (const sys::Ace& ace : sd.dacl)
    if (ace.sid == found.sid) return true;
  return false;
}

bool GrantDirectoryOwnerFileReadAccess(Installer& installer, const std::string& path, const std::string& account,
                                       bool force) {
  return guarded(installer, "GrantDirectoryOwnerFileReadAccess", [&] {
    const std::string label = "Grant Owner File Read Access: ";
    if (!force && AccountHasAccessEntry(installer, account, path)) {
      installer.writeLog(label + account + " already has access to " + path);
      return true;
    }
    installer.writeLog(label + "Granting " + account + " access to " + path);
    grant(installer, path, {"/e", "/g"}, account + ":R");
    return true;
  });
}

bool GrantDirectoryOwnerReadAccess(Installer& installer, const std::string& path, const std::string& account,
                                   bool force) {
  return guarded(installer, "GrantDirectoryOwnerReadAccess", [&] {
    const std::string label = "Grant Owner Read Access: ";
    installer.writeLog(label + "Granting " + account + " access to " + path);
    if (!force && AccountHasAccessEntry(installer, account, path)) {
      installer.writeLog(label + account + " already has access to " + path);
      return true;
    }
    grant(installer, path, {"/t", "/e", "/g"}, account + ":R");
    return true;
  });
}

bool GrantDirectoryOwnerAccess(Installer& installer, const std::string& path, const std::string& account, bool force,
                               bool confirm) {
  return guarded(installer, "GrantDirectoryOwnerAccess", [&] {
    if (!force && AccountHasAccessEntry(installer, account, path)) {
      installer.writeLog("Grant Owner Access: " + account + " already has access to " + path);
      return true;
    }
    if (confirm) {
      installer.wait().close();
      if (installer.ui().MsgBox(kMessageStoreQuestion, zv::console::MsgButtons::YesNo,
                                zv::console::MsgIcon::Question, kApplicationTitle) != zv::console::MsgAnswer::Yes)
        return false;
    }
    grant(installer, path, {"/t", "/e", "/g"}, account + ":F");
    return true;
  });
}

bool GrantSingleDirectoryOwnerReadAccess(Installer& installer, const std::string& path, const std::string& account,
                                         bool force) {
  return guarded(installer, "GrantSingleDirectoryOwnerReadAccess", [&] {
    const std::string label = "Grant Single Directory Owner Read Access: ";
    installer.writeLog(label + "Granting " + account + " access to " + path);
    if (!force && AccountHasAccessEntry(installer, account, path)) {
      installer.writeLog(label + account + " already has access to " + path);
      return true;
    }
    grant(installer, path, {"/e", "/g"}, account + ":R");
    return true;
  });
}

}  // namespace zv::installer
