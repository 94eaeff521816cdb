// Time-outs of the table engine, read from the registry at every use.
#include "providers/tab/engine/table_timeouts.h"

#include "common/settings/tables/providers.h"

namespace zv::tab {

namespace {

namespace providers = zv::settings::providers;

const zv::settings::Setting* settingFor(TableTimeout which) {
  switch (which) {
    case TableTimeout::ReadWait: return &providers::ReadWaitTimeout;
    case TableTimeout::ReadDeadlock: return &providers::ReadDeadlockTimeout;
    case TableTimeout::BackupRollover: return &providers::BackupRolloverFrequency;
    case TableTimeout::Apply: return &providers::ApplyTimeout;
    case TableTimeout::WriteWait: return &providers::WriteWaitTimeout;
    case TableTimeout::WriteDeadlock: return &providers::WriteDeadlockTimeout;
    case TableTimeout::UnBlock: return &providers::UnBlockTimeout;
  }
  return nullptr;
}

}  // namespace

uint32_t ReadTableTimeout(TableTimeout which) {
  const zv::settings::Setting* setting = settingFor(which);
  return setting != nullptr ? zv::settings::readNumber(*setting) : 0;
}

}  // namespace zv::tab
