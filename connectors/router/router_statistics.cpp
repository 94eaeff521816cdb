// The router's counters.
#include "connectors/router/router_statistics.h"

#include <map>
#include <mutex>
#include <string>

#include "connectors/router/router_settings.h"
#include "services/runtime/statistics.h"

namespace zv::router {
namespace {

std::mutex g_lock;
std::map<std::string, uint32_t> g_counts;

// Counted and written under one lock, so that the last value written is
// the highest.
void count(const char* name) {
  std::lock_guard<std::mutex> guard(g_lock);
  SetRouterCounter(name, ++g_counts[name]);
}

}  // namespace

void SetRouterCounter(const char* name, uint32_t value) {
  SetStatisticCounterWhen(Settings().UpdateStatistics == 1, kRouterKey, name, value);
}

void CountRouted() { count("Outbound Delivery Count"); }
void CountDeferred() { count("Outbound Deferred Count"); }

}  // namespace zv::router
