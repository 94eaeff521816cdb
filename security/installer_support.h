// What the installation package asks of the system before it replaces
// files: ending the running programs by executable file name, and testing
// whether a registry key exists.
#pragma once

// Walks the process table, printing each executable name, and ends every
// process (the caller excepted) whose name contains text in any case, waiting
// up to five rounds of a second for each to go. 1 when the table was walked
// to its end, 0 when it could not be read. An empty text ends nothing.
int KillProcessesByFileName(const char* text);

// 1 when HKEY_LOCAL_MACHINE\path exists (an empty path is the hive itself).
int LocalMachineKeyExists(const char* path);
