// Making and removing the machine account of the tests.
#include "providers/tab/logins/tests/system_account_fixture.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace logintest {

namespace {

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

constexpr char kUserPrefix[] = "lgt";
constexpr char kServicePrefix[] = "zelvane-logintest-";

// Accounts and PAM services left by a run that died before it could remove
// them: named after a process that no longer exists.
void removeStaleAccounts() {
  std::ifstream passwd("/etc/passwd");
  std::string line;
  while (std::getline(passwd, line)) {
    std::string name = line.substr(0, line.find(':'));
    if (name.rfind(kUserPrefix, 0) != 0 || name.size() == sizeof kUserPrefix - 1) continue;
    std::string id = name.substr(sizeof kUserPrefix - 1);
    if (id.find_first_not_of("0123456789") != std::string::npos) continue;
    pid_t pid = static_cast<pid_t>(std::stol(id));
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    run("userdel " + name + " >/dev/null 2>&1");
    std::remove(("/etc/pam.d/" + std::string(kServicePrefix) + id).c_str());
  }
}

}  // namespace

bool MachineAccount::create(std::string& reason) {
  if (::geteuid() != 0) {
    reason = "needs root to make a machine account";
    return false;
  }
  removeStaleAccounts();
  std::string id = std::to_string(::getpid());
  service_ = kServicePrefix + id;
  {
    std::ofstream pam("/etc/pam.d/" + service_);
    pam << "auth required pam_unix.so nodelay\n"
           "account required pam_unix.so\n"
           "password required pam_unix.so\n";
    if (!pam) {
      reason = "cannot write /etc/pam.d/" + service_;
      return false;
    }
  }
  user_ = kUserPrefix + id;
  if (!run("useradd -M -N -s /usr/sbin/nologin " + user_ + " >/dev/null 2>&1")) {
    reason = "useradd " + user_ + " failed";
    return false;
  }
  userMade_ = true;
  if (!resetPassword()) {
    reason = "chpasswd for " + user_ + " failed";
    return false;
  }
  return true;
}

void MachineAccount::remove() {
  if (userMade_) run("userdel " + user_ + " >/dev/null 2>&1");
  userMade_ = false;
  if (!service_.empty()) std::remove(("/etc/pam.d/" + service_).c_str());
  service_.clear();
}

bool MachineAccount::resetPassword() const {
  FILE* chpasswd = ::popen("chpasswd", "w");
  if (chpasswd == nullptr) return false;
  std::fprintf(chpasswd, "%s:%s\n", user_.c_str(), kPassword);
  return ::pclose(chpasswd) == 0;
}

}  // namespace logintest
