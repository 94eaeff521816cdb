// Where the host finds snap-ins: their registrations in the registry (what a
// library's DllRegisterServer writes) and their libraries, loaded through
// the platform loader.
//   HKLM\SOFTWARE\Zelvane\Console                 Console = {GUID} to load (else the first standalone one)
//   ...\Console\SnapIns\{GUID}                      Name, Description, Provider, Version, Help,
//                                                   Library (file or bare name), Standalone (DWORD)
//   ...\Console\SnapIns\{GUID}\NodeTypes\{GUID}     Name: the node types it declares
//   ...\Console\NodeTypes\{GUID}\Extensions\<kind>  {GUID} = name, one value per extension
//                                                   (kind: NameSpace, PropertySheet, ContextMenu)
// The registry's owner decides what is loaded, as for the automation classes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console_model.h"

namespace zv::console {

inline constexpr char kConsoleKey[] = "SOFTWARE\\Zelvane\\Console";

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with hexadecimal digits.
bool isGuidText(std::string_view text);
const char* extensionKindName(ExtensionKind kind);

class RegisteredSnapIns : public SnapInProvider {
 public:
  std::string consoleGuid() override;
  std::unique_ptr<SnapIn> create(std::string_view guid, std::string& why) override;
  std::vector<std::string> extensionsOf(std::string_view nodeTypeGuid, ExtensionKind kind) override;
};

// Loads a snap-in library through the platform loader and runs its
// DllRegisterServer; false with why set when that fails.
bool registerLibrary(std::string_view library, std::string* why = nullptr);

}  // namespace zv::console
