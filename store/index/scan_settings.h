// The process-wide settings of the folder scans. The store library itself
// never changes them; a program that compiles the store in sets them once at
// start from its own options (the IMAP service does).
#pragma once

namespace zv::store {

struct ScanSettings {
  bool orderedScan = true;          // ScanFolders runs the ordered scan, else ReindexFolder
  bool clientWatch = true;          // the ordered scan watches the client's connection
  bool statusFileAfterScan = true;  // a completed scan writes _FOLDER.DAT
  bool cachedStatusRead = true;     // GetCachedStatus reads _FOLDER.DAT
  bool throttle = false;            // pause during the ordered scan
  int throttlePauseMs = 1000;
  int throttleInterval = 100;  // a pause after every this many files
};

ScanSettings GetScanSettings();
void SetScanSettings(const ScanSettings& settings);

// How the throttle pauses (a sleep); tests count the pauses instead.
using ScanPauseFunction = void (*)(int milliseconds);
void SetScanPauseFunction(ScanPauseFunction pause);  // null: sleep
void ScanPause(int milliseconds);

}  // namespace zv::store
