// The installation's service user: the system user the services become
// once they have bound their ports. The setup creates it when it is missing
// (useradd, a system user with its own group and no shell), names it in
// `Service User` under the root key, and gives it the installation's files.
// The installation folder itself and the program folder (both 0755) and the
// stand-ins' system folder stay root's, so that the service user can
// neither change which programs its settings may run nor what root runs
// and loads from there, nor read the key of the sealed secrets. The folders
// the services make on first use (keys/, odbc/) are made now.
#pragma once

#include <string>

namespace zv::setup {

struct ServiceUserReport {
  bool createdUser = false;
  int changedOwners = 0;
};

// Run as root only; false with error otherwise or when the user cannot be
// had or the files not given to it.
bool ensureServiceUser(const std::string& home, const std::string& user, ServiceUserReport& report,
                       std::string& error);

}  // namespace zv::setup
