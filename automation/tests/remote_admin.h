// A remote host for the automation tests: zvradms on a free loopback port
// over an installation of its own with the tab-delimited providers, and the
// host entry that names it for this installation's objects.
#pragma once

#include <sys/types.h>

#include <string>

namespace automationtest {

// The content of a file below folder named relative without regard to case.
std::string fileNoCase(const std::string& folder, const std::string& relative);

class RemoteAdministration {
 public:
  // Makes the installation under home (registry, config, run, logs), starts
  // zvradms on it and waits until it tells its port; the host entry name
  // then reaches it.
  RemoteAdministration(const std::string& home, const std::string& entry);
  ~RemoteAdministration();
  RemoteAdministration(const RemoteAdministration&) = delete;
  RemoteAdministration& operator=(const RemoteAdministration&) = delete;
  int port() const { return port_; }
  std::string configuration() const { return home_ + "/config"; }

 private:
  std::string home_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace automationtest
