// ZVMTAFILTER: the transfer agent's filter plug-in. Loading the library
// attaches it, unloading detaches it; FilterExecute is its one export.
#include "filters/mtafilter/filter_plugin_state.h"
#include "platform/export.h"
#include "platform/registry.h"

namespace {

zv::mtafilter::FilterPluginState* pluginState = nullptr;

__attribute__((constructor)) void attachPlugin() {
  // Attach reads many values of a few keys: each key file is looked at once.
  const zv::reg::ReadSpan settingsRead;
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
  const zv::reg::ReadSpan settingsRead;
  try {
    return zv::mtafilter::FilterExecute(*pluginState, filterName, messageFile, connector, result);
  } catch (...) {
    return 1;
  }
}
