// modFilterScript: the criteria script of a system filter, kept on this
// machine in <Configuration Directory>/Filters/Criteria/ (found without
// regard to case) as <CriteriaID>.ZVS while it is in force and as
// <CriteriaID>.ZV_ while it is not. The filter engine reads only the .ZVS
// file, and only for system filters.
//
//   GetScriptState      0 no file, 1 the active file exists (with or
//                       without the inactive one), 2 only the inactive one
//   ReadScript          the text of the active file, else of the inactive
//                       one; "" without a script (no file is made)
//   WriteScript         a first save and the save of an inactive script
//                       write the inactive file; an active script's save
//                       writes both files, inactive first. Each file is
//                       replaced whole. False when nothing could be written
//                       (no configuration directory, no Criteria folder, an
//                       odd CriteriaID, a failed write)
//   ActivateScript      the inactive file takes the active name (renamed
//                       over it with Overwrite; without Overwrite an
//                       existing active file stops it); nothing without an
//                       inactive file. DeactivateScript is the mirror image
//   GetScriptingStatus  "Scripting Status" of the MTA filter plug-in's key
//                       on this machine, 0 when missing or no DWORD
//   RequestFilterReload the reload request of the filtering routines
// A CriteriaID that is no single path component names no file.
#pragma once

#include <cstdint>
#include <string>

namespace zv::filtering {

struct FilterScript {
  static int32_t GetScriptState(const std::string& criteriaID);
  static std::string ReadScript(const std::string& criteriaID);
  static bool WriteScript(const std::string& criteriaID, const std::string& text);
  static void ActivateScript(const std::string& criteriaID, bool overwrite);
  static void DeactivateScript(const std::string& criteriaID, bool overwrite);
  static int32_t GetScriptingStatus();
  static void RequestFilterReload();
  static std::string ReadTextFile(const std::string& path);
  static bool WriteTextFile(const std::string& path, const std::string& text);
  // The file of a state (1 active, 2 inactive); "" when it has no path.
  static std::string ScriptPath(const std::string& criteriaID, int32_t state);
};

}  // namespace zv::filtering
