// Registry, time, naming, file and event-log routines around the platform
// layer. Registry readers apply no default: 0 tells the caller to use its own.
// Key paths are full paths under the hive ("SOFTWARE\Zelvane\Zelvane\...").
#pragma once

#include <cstdint>

#define ZV_ROOT_KEY "SOFTWARE\\Zelvane\\Zelvane"

int ReadRegistryString(const char* key, const char* name, char* output);  // 1024 bytes
int ReadRegistryStringBounded(const char* key, const char* name, char* output, int outputSize);
int ReadRegistryDword(const char* key, const char* name, uint32_t* output);
void WriteRegistryString(const char* key, const char* name, const char* text);
int WriteRegistryDword(const char* key, const char* name, uint32_t value);
int ReadUserRegistryString(const char* key, const char* name, char* output);
int ReadUserRegistryDword(const char* key, const char* name, uint32_t* output);
int WriteUserRegistryString(const char* key, const char* name, const char* text);

int GetApplicationDirectory(char* output);
int GetProviderDLL(const char* key, char* output);
int GetActivityLogDirectory(char* output);
int GetProductVersion(char* output);
int GetLocalComputerName(char* output);

char* GetRFC822Date();  // heap text, freed with free
int GetTimeZoneOffset();
void GetLogTimestamp(char* output);
int64_t GetUnixTime();
int64_t GetTimeSeconds();
int64_t GetFileAge(const char* path, int unit);

int NewMessageFileName(char* output);
int NewContactFileName(char* output);

int FileExists(const char* path);
int64_t GetFileSizeByName(const char* path);
int DeleteDirectoryTree(const char* path);
int GetWindowsDirectoryChecked(char* output);

int SleepWithMessageLoop(int milliseconds);
void PumpMessages();
uint32_t HResultFromWin32(uint32_t code);
char* GetLastErrorText(char* output, int outputSize);

// Event types and numbers used by the suite.
#define EVENTLOG_ERROR_TYPE_CODE 1
#define EVENTLOG_INFORMATION_TYPE_CODE 4
#define ZV_EVENT_GENERAL 10000u
#define ZV_EVENT_DETAIL 0x40000001u

// The display name that ReportEventLog's first string names; each library
// sets its own once when it is loaded ("Zelvane Postoffice Provider", ...).
void SetLibraryDisplayName(const char* name);
const char* GetLibraryDisplayName();
void ReportEventLog(int type, const char* source, const char* category, uint32_t eventId, const char* text);

// SetLoggingFunction forwarding: passes the four arguments to the export of
// the same name in library (a handle from zv::loader); 0 without library or export.
using ZvLoggingCallback = void (*)(intptr_t callerValue, intptr_t extra1, intptr_t extra2, int code,
                                   const char* text);
int ForwardSetLoggingFunction(void* library, intptr_t callerValue, ZvLoggingCallback callback,
                              intptr_t extra1, intptr_t extra2);
