// Time-outs of the table engine, read from the registry at every use.
#include "providers/tab/engine/table_timeouts.h"

#include "common/registry_access.h"
namespace zv::tab {

namespace {

struct TimeoutSetting {
  const char* valueName;
  uint32_t defaultValue;
};

TimeoutSetting settingFor(TableTimeout which) {
  switch (which) {
    case TableTimeout::ReadWait: return {"Read Wait Timeout", 60};
    case TableTimeout::ReadDeadlock: return {"Read Deadlock Timeout", 80};
    case TableTimeout::BackupRollover: return {"Backup Rollover Frequency", 7};
    case TableTimeout::Apply: return {"Apply Timeout", 20};
    case TableTimeout::WriteWait: return {"Write Wait Timeout", 80};
    case TableTimeout::WriteDeadlock: return {"Write Deadlock Timeout", 70};
    case TableTimeout::UnBlock: return {"UnBlock Timeout", 80};
  }
  return {"", 0};
}

}  // namespace

uint32_t ReadTableTimeout(TableTimeout which) {
  TimeoutSetting setting = settingFor(which);
  uint32_t value = setting.defaultValue;
  ReadRegistryDword(ZV_ROOT_KEY "\\Providers", setting.valueName, &value);
  return value;
}

}  // namespace zv::tab
