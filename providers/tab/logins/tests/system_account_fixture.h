// A throw-away account of this machine with a known password, and a PAM
// service of the test's own that checks it with pam_unix (no failure
// delay). Making them needs root; tests skip without it.
#pragma once

#include <string>

namespace logintest {

class MachineAccount {
 public:
  static constexpr char kPassword[] = "Sys-Pass-4821";

  // Makes the account ("lgt<pid>") and /etc/pam.d/<service>, after removing
  // those of earlier runs whose process is gone. False, with
  // the reason, when not root or a step failed.
  bool create(std::string& reason);
  // Removes both (also after a partial create).
  void remove();
  // Puts kPassword back.
  bool resetPassword() const;

  const std::string& user() const { return user_; }
  const std::string& service() const { return service_; }

 private:
  std::string user_;
  std::string service_;
  bool userMade_ = false;
};

}  // namespace logintest
