// initial-login.txt: what a new user needs to connect, as NAME=VALUE lines,
// readable by its owner only. The host and ports are the configured ones
// (HOST, IMAP_PORT, IMAPS_PORT, POP3_PORT, POP3S_PORT; an alternate port
// that is off has no line), so after an administrator changes them, the
// next setup run writes them anew and keeps the rest of the file.
#pragma once

#include <string>

#include "tools/setup/default_accounts.h"

namespace zv::setup {

bool writeInitialLogin(const std::string& file, const DefaultAccount& account, std::string& error);
// Rewrites the host and port lines of an existing file from the registry;
// nothing to do (true) when the file is missing or already right.
bool refreshInitialLogin(const std::string& file, std::string& error);
// Prints the file's lines, or a note when it is missing.
void printInitialLogin(const std::string& file);

}  // namespace zv::setup
