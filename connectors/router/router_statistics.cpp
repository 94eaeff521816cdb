// The router's counters.
#include "connectors/router/router_statistics.h"

#include <map>
#include <mutex>
#include <string>

#include "connectors/router/router_settings.h"
#include "services/runtime/statistics.h"

using namespace zv::runtime;

namespace zv::router {
namespace {

std::mutex g_lock;
std::map<const zv::settings::Setting*, uint32_t> g_counts;

// Counted and written under one lock, so that the last value written is
// the highest.
void count(const zv::settings::Setting& counter) {
  std::lock_guard<std::mutex> guard(g_lock);
  SetRouterCounter(counter, ++g_counts[&counter]);
}

}  // namespace

void SetRouterCounter(const zv::settings::Setting& counter, uint32_t value) {
  SetStatisticCounterWhen(Settings().UpdateStatistics == 1, zv::settings::keyOf(counter).c_str(),
                          std::string(counter.name).c_str(), value);
}

void CountRouted() { count(routerKey::OutboundDeliveryCount); }
void CountDeferred() { count(routerKey::OutboundDeferredCount); }

}  // namespace zv::router
