// The engine's time-outs: DWORD values under SOFTWARE\Zelvane\Zelvane\Providers,
// read again at every use so that a change takes effect at once. Each counts
// one-second waits (Backup Rollover Frequency counts days).
#pragma once

#include <cstdint>

namespace zv::tab {

enum class TableTimeout {
  ReadWait,         // "Read Wait Timeout", 60: a reader waiting for a block to go
  ReadDeadlock,     // "Read Deadlock Timeout", 80: age of a block whose failed release is reported
  BackupRollover,   // "Backup Rollover Frequency", 7 days: age at which .SAV is refreshed
  Apply,            // "Apply Timeout", 20: retries of replacing .TAB by .TMP
  WriteWait,        // "Write Wait Timeout", 80: a writer waiting to create the block
  WriteDeadlock,    // "Write Deadlock Timeout", 70: age above which a block counts as stale
  UnBlock,          // "UnBlock Timeout", 80: retries of deleting the block file
};

// The registry value, or the default when the value is missing; a present 0
// counts as 0.
uint32_t ReadTableTimeout(TableTimeout which);

}  // namespace zv::tab
