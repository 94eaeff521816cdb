// Clean-up of the console's snap-in registrations (what the management
// console of the system the tools came from kept under SOFTWARE\Microsoft\MMC
// lies here under the console host's key, SOFTWARE\Zelvane\Console):
//   ...\SnapIns\<class id>                  NodeTypes\<node type>, Extension, StandAlone
//   ...\NodeTypes\<node type>               Extensions\{NameSpace, Task, ContextMenu,
//                                           PropertySheet}, DynamicExtensions
// Every deletion removes one key without subkeys, as the registry call the
// Parts name does; a key that still has subkeys stays.
#pragma once

#include <functional>
#include <string>

namespace zv::tools {

std::string consoleSnapInsKey();    // SOFTWARE\Zelvane\Console\SnapIns
std::string consoleNodeTypesKey();  // SOFTWARE\Zelvane\Console\NodeTypes

// modClean.RemoveSnapInRegistration: with node types, each node type under
// the snap-in's NodeTypes is removed (its registration too) until none is
// left or one cannot be deleted; then the snap-in's NodeTypes, Extension,
// StandAlone and its own key.
void removeSnapInRegistration(const std::string& classId, bool withNodeTypes);
// modClean.RemoveNodeTypeRegistration: every deletion is tried whatever the
// previous one gave.
void removeNodeTypeRegistration(const std::string& nodeTypeId);

// The object layer's registration of the class the console's components
// need first (the settings object of the system options), and its library.
inline constexpr char kRuntimeProgId[] = "ZVAOSO.Setting";
inline constexpr char kRuntimeLibraryName[] = "ZVAOSO.DLL";
// modClean.CheckRuntimeRegistration: when the library registered for the
// class (SOFTWARE\Classes\<ProgID> "Library") is not a file that exists,
// logs "<library> not registered correctly". It repairs nothing.
void checkRuntimeRegistration(const std::function<void(const std::string&)>& log,
                              const std::string& progId = kRuntimeProgId,
                              const std::string& libraryName = kRuntimeLibraryName);

}  // namespace zv::tools
