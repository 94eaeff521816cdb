// A throw-away installation for the store tests: ZELVANE_HOME and the other
// locations point at a fresh temporary folder (set before anything reads
// them), the registry names its mail root, configuration and (empty)
// application directories, and the folder goes when the tests end.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "testsupport/files.h"

namespace storetest {

using testsupport::Exists;      // a link counts
using testsupport::MakeFolder;  // with its parents
using testsupport::ReadBytes;   // "" when missing
using testsupport::WriteBytes;  // makes the folder

std::string Home();
std::string MailRoot();         // <home>/data/POSTOFFICES
std::string ConfigDirectory();  // <home>/config
std::string EmptyAppDirectory();
// Folders holding a ZVAISO.so that answers from the environment / lacks GetOption.
std::string AnsweringOptionsDirectory();
std::string BareOptionsDirectory();

// Root key values; the store re-reads its process settings afterwards.
void SetRootText(const char* name, std::string_view text);
void SetRootNumber(const char* name, uint32_t value);
void DeleteRootValue(const char* name);
void ReadSettingsAgain();

// Removes the postoffice P of the tests from the mail root and makes the
// folders given (relative to <mail root>/P), so a test starts from a known tree.
void FreshPostoffice(std::initializer_list<const char*> folders = {});
// A fresh, empty folder below the home for one test.
std::string FreshFolder(std::string_view name);
void SetAgeSeconds(const std::string& path, long secondsAgo);

}  // namespace storetest
