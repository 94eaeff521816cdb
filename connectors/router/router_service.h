// Start and stop of the queue router zvrouter (service ZVROUTER).
#pragma once

namespace zv::router {

int StartRouterService(int argc, char** argv);
void StopRouterService();

}  // namespace zv::router
