// ZVAVGEN: the antivirus plug-in's two entries, bound by name by the
// transfer agent and by the MTA filter plug-in.
#include "connectors/filterengine/filter_plugin.h"
#include "filters/antivirus/plugin_entries.h"
#include "filters/antivirus/plugin_settings.h"
#include "platform/export.h"
#include "platform/registry.h"

namespace {

// The callers give a result buffer of 1024 characters.
constexpr size_t kResultSize = 1024;

// The settings are read before the first call rather than from a load-time
// constructor; the report log closes with its end line when the library
// goes.
struct Attached {
  Attached() { zv::antivirus::ReadAntivirusSettings(); }
  ~Attached() { zv::antivirus::ReleaseAntivirusSettings(); }
};

const zv::antivirus::PluginSettings& settings() {
  static Attached attached;
  return zv::antivirus::AttachSettings();
}

std::string text(const char* value) { return value ? value : ""; }

}  // namespace

ZV_EXTERN_C int FilterExecute(const char* filterName, const char* messageFile, const char* connector,
                              char* result) {
  // One message: each key file is looked at once.
  const zv::reg::ReadSpan settingsRead;
  return zv::antivirus::FilterExecuteCall(settings(), text(filterName), text(messageFile), text(connector),
                                          {result, result ? kResultSize : 0});
}

ZV_EXTERN_C int ProviderExecute(const char* filterName, const char* messageFile, const char* connector,
                                char* result) {
  const zv::reg::ReadSpan settingsRead;
  return zv::antivirus::ProviderExecuteCall(settings(), text(filterName), text(messageFile), text(connector),
                                            {result, result ? kResultSize : 0});
}

static_assert(sizeof(FilterPluginCall) == sizeof(&FilterExecute));
