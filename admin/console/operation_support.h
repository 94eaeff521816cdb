// What the console operations share: the error they raise for a name that
// is no path component or a file step that failed (its description is what
// the operation's message shows), and the folders of this machine they work
// in, found in any case and made in the spelling of the store and fronts.
#pragma once

#include <cstdint>
#include <string>

#include "admin/console/bound_object.h"
#include "admin/console/mail_folder_walk.h"
#include "admin/console/mod_config.h"

namespace zv::console::operations {

inline constexpr char kSource[] = "modMain";

// Raises unless name is a single path component.
void requireComponent(const std::string& name);
// Raises the description of a Win32-style file error.
[[noreturn]] void raiseFileError(uint32_t win32);
// A folder that is made when missing (its parents must be there).
void makeFolder(const std::string& path);
bool isFolder(const std::string& path);
bool isFile(const std::string& path);
// Copies without overwriting; an existing target is an error.
void copyNew(const std::string& from, const std::string& to);

// The host's configuration directory and mail root; on this machine the
// installation's folders when the settings are empty, as the fronts read them.
std::string configurationDirectory(const ModConfig& config, const std::string& host);
std::string mailRoot(const ModConfig& config, const std::string& host);
// <configuration>/POSTOFFICES and <configuration>/POSTOFFICES/<postoffice>.
std::string postofficesConfigFolder(const ModConfig& config, const std::string& host);
std::string postofficeConfigFolder(const ModConfig& config, const std::string& host, const std::string& postoffice);

// A mailbox record filter with every field "any" but the names.
void setMailboxQuery(BoundObject& box, const std::string& postoffice, const std::string& mailbox);

}  // namespace zv::console::operations
