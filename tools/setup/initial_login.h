// initial-login.txt: what a new user needs to connect, as NAME=VALUE lines,
// readable by its owner only.
#pragma once

#include <string>

#include "tools/setup/default_accounts.h"

namespace zv::setup {

bool writeInitialLogin(const std::string& file, const DefaultAccount& account, std::string& error);
// Prints the file's lines, or a note when it is missing.
void printInitialLogin(const std::string& file);

}  // namespace zv::setup
