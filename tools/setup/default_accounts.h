// The first postoffice, mailbox and login of a new installation, created
// through the configured providers (loaded by name, as every tool does).
#pragma once

#include <string>

namespace zv::setup {

struct DefaultAccount {
  std::string postoffice = "Main";
  std::string mailbox = "postmaster";
  std::string login;     // "<mailbox>@<postoffice>"
  std::string password;  // empty when the login existed already
  bool createdLogin = false;
};

// Creates what is missing; keeps what exists. The password of a new login is
// random.
bool ensureDefaultAccount(const std::string& appDirectory, DefaultAccount& account, std::string& error);
// The address map entry [SMTP:<mailbox>@<postoffice>] -> [SF:<postoffice>/<mailbox>],
// so that mail for the address the login shows reaches the mailbox.
bool ensureDefaultAddressMap(const std::string& appDirectory, const DefaultAccount& account, std::string& error);
// An access rule that lets POP3 clients on this machine connect.
bool ensureLocalPopAccess(const std::string& appDirectory, std::string& error);

}  // namespace zv::setup
