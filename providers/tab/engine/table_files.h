// Where a table's files live. Tables are named by paths relative to the
// configuration directory without extension ("POSTOFFICE",
// "POSTOFFICES\Sales\MAILBOX"), or by an absolute path without extension
// for a table that lies elsewhere (the installer's tables); a table is the files of that base name with
// the extensions .TAB (the table), .BLK (the writer's block), .TMP (new
// contents being written), .SAV (rolling backup) and .OLD (copy of .SAV made
// when an apply found no block). Every path is resolved without regard to
// case, the way the tables were named on the file system they came from.
#pragma once

#include <string>
#include <string_view>

namespace zv::tab {

// Reads the root value `Configuration Directory` into the engine's directory.
// Without the value, the installation's config/ folder is used.
void LoadConfigurationDirectory();
// The directory read by the last LoadConfigurationDirectory (loaded on first
// use when nobody loaded it yet).
std::string ConfigurationDirectory();

// Resolved path of one file of a table; extension as ".TAB".
std::string TableFilePath(std::string_view table, std::string_view extension);
// Resolved path of a file or folder below the configuration directory.
std::string ConfigurationPath(std::string_view relative);
// The same path as spelt, before it is resolved.
std::string SpeltConfigurationPath(std::string_view relative);

}  // namespace zv::tab
