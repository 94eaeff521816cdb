// The router's counters under CONNECTORS\ROUTER, written while `Update
// Statistics` is 1: "Service Start", "Outbound Queue Last Poll", "Outbound
// Queue Length", "Outbound Delivery Count" (items done) and "Outbound
// Deferred Count" (items written back for a later try).
#pragma once

#include <cstdint>

#include "common/settings/setting.h"

namespace zv::router {

// A counter of the router's key.
void SetRouterCounter(const zv::settings::Setting& counter, uint32_t value);
void CountRouted();
void CountDeferred();

}  // namespace zv::router
