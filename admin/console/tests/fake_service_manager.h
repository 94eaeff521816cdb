// A service manager of the tests: services held in a table, their states
// set by the test or moved on by start and stop after a number of queries.
#pragma once

#include <map>
#include <string>

#include "admin/console/mod_services.h"

namespace consoletest {

struct FakeService {
  std::string displayName{};
  uint32_t startType = 3;
  uint32_t state = 1;
  std::string account{};
  bool refusesControl = false;
  // Queries a start or stop takes to reach its state (-1: never).
  int queriesToSettle = 0;
};

class FakeServiceManager : public zv::console::ServiceManager {
 public:
  std::map<std::string, FakeService> services;
  int starts = 0, stops = 0;

  bool lookup(const std::string& name, zv::console::ServiceRegistration& out, uint32_t& error) override;
  bool state(const std::string& name, uint32_t& state, uint32_t& error) override;
  bool start(const std::string& name, uint32_t& error) override;
  bool stop(const std::string& name, uint32_t& error) override;
  bool setAccount(const std::string& name, const std::string& account, uint32_t& error) override;
  std::string errorText(uint32_t code) override;

 private:
  struct Pending {
    uint32_t target = 0;
    int remaining = 0;
  };
  std::map<std::string, Pending> pending_;
};

}  // namespace consoletest
