// ZVMTAFILTER: the transfer agent's filter plug-in. Loading the library
// attaches it, unloading detaches it; FilterExecute is its one export.
#include "filters/mtafilter/filter_plugin_state.h"
#include "platform/export.h"

namespace {

zv::mtafilter::FilterPluginState* pluginState = nullptr;

__attribute__((constructor)) void attachPlugin() {
  try {
    pluginState = new zv::mtafilter::FilterPluginState();
    zv::mtafilter::AttachPlugin(*pluginState);
  } catch (...) {
    // Attach never fails towards the transfer agent; what did not load stays off.
  }
}

__attribute__((destructor)) void detachPlugin() {
  if (pluginState == nullptr) return;
  try {
    zv::mtafilter::DetachPlugin(*pluginState);
  } catch (...) {
  }
  delete pluginState;
  pluginState = nullptr;
}

}  // namespace

ZV_EXTERN_C int FilterExecute(const char* filterName, const char* messageFile, const char* connector, char* result) {
  if (pluginState == nullptr) return 1;
  try {
    return zv::mtafilter::FilterExecute(*pluginState, filterName, messageFile, connector, result);
  } catch (...) {
    return 1;
  }
}
