// The tests' service manager.
#include "admin/console/tests/fake_service_manager.h"

namespace consoletest {
namespace {

// Answers service queries and controls from a table that the test fills, so no real service is
// touched. start and stop set an in-between state and note the final one in pending_; later calls
// of state count down and move the service there. A name not in the table fails with
// kDoesNotExist.
constexpr uint32_t kDoesNotExist = 1060;
constexpr uint32_t kCannotAcceptControl = 1061;

}  // namespace

bool FakeServiceManager::lookup(const std::string& name, zv::console::ServiceRegistration& out, uint32_t& error) {
  auto found = services.find(name);
  if (found == services.end()) {
    error = kDoesNotExist;
    return false;
  }
  out = {found->second.displayName, found->second.startType, found->second.account};
  return true;
}

bool FakeServiceManager::state(const std::string& name, uint32_t& state, uint32_t& error) {
  auto found = services.find(name);
  if (found == services.end()) {
    error = kDoesNotExist;
    return false;
  }
  auto move = pending_.find(name);
  // With queriesToSettle 0 the first query takes remaining to -1 and settles the service. With 2,
  // two queries still see the in-between state and the third settles it. A start value of -1 fails
  // the first comparison, so the state never moves on.
  if (move != pending_.end() && move->second.remaining >= 0 && --move->second.remaining < 0) {
    found->second.state = move->second.target;
    pending_.erase(move);
  }
  state = found->second.state;
  return true;
}

bool FakeServiceManager::start(const std::string& name, uint32_t& error) {
  // Counted before the checks, so refused attempts are included.
  ++starts;
  auto found = services.find(name);
  if (found == services.end() || found->second.refusesControl) {
    error = found == services.end() ? kDoesNotExist : kCannotAcceptControl;
    return false;
  }
  found->second.state = 2;
  pending_[name] = {4, found->second.queriesToSettle};
  return true;
}

bool FakeServiceManager::stop(const std::string& name, uint32_t& error) {
  ++stops;
  auto found = services.find(name);
  if (found == services.end() || found->second.refusesControl) {
    error = found == services.end() ? kDoesNotExist : kCannotAcceptControl;
    return false;
  }
  found->second.state = 3;
  // Replaces the target of a start still under way, so the service ends up stopped.
  pending_[name] = {1, found->second.queriesToSettle};
  return true;
}

bool FakeServiceManager::setAccount(const std::string& name, const std::string& account, uint32_t& error) {
  auto found = services.find(name);
  if (found == services.end()) {
    error = kDoesNotExist;
    return false;
  }
  found->second.account = account;
  return true;
}

std::string FakeServiceManager::errorText(uint32_t code) {
  return code == kDoesNotExist ? "The specified service does not exist as an installed service." : "Error";
}

}  // namespace consoletest
