#include "tools/setup/initial_login.h"

#include <sys/stat.h>

#include <cstdio>

#include "platform/paths.h"

namespace zv::setup {

bool writeInitialLogin(const std::string& file, const DefaultAccount& account, std::string& error) {
  std::string text;
  text += "POSTOFFICE=" + account.postoffice + "\n";
  text += "MAILBOX=" + account.mailbox + "\n";
  text += "LOGIN=" + account.login + "\n";
  text += "PASSWORD=" + account.password + "\n";
  text += "HOST=127.0.0.1\n";
  text += "IMAP_PORT=143\n";
  text += "IMAPS_PORT=993\n";
  text += "POP3_PORT=110\n";
  text += "POP3S_PORT=995\n";
  // The temporary file takes the target's mode, so create it private first.
  const mode_t old = umask(077);
  bool ok = path::writeFileAtomic(file, text);
  umask(old);
  if (!ok || chmod(file.c_str(), 0600) != 0) {
    error = "cannot write " + file;
    return false;
  }
  return true;
}

void printInitialLogin(const std::string& file) {
  std::string text;
  if (!path::readFile(file, text)) {
    std::printf("No %s: the login existed before this setup.\n", file.c_str());
    return;
  }
  std::printf("%s", text.c_str());
}

}  // namespace zv::setup
