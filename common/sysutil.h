// Registry, time, naming, file and event-log routines around the platform
// layer. Registry readers apply no default: 0 tells the caller to use its own.
// Key paths are full paths under the hive ("SOFTWARE\Zelvane\Zelvane\...").
#pragma once

#include <cstdint>
#include <span>

#define ZV_ROOT_KEY "SOFTWARE\\Zelvane\\Zelvane"

// String readers fill output (at most 1024 bytes are used); a value that does
// not fit reads as missing (0; ReadRegistryString then empties output).
int ReadRegistryString(const char* key, const char* name, std::span<char> output);
// The pointer-and-size spelling of ReadRegistryString, for callers not yet
// moved to the span form.
inline int ReadRegistryStringBounded(const char* key, const char* name, char* output, int outputSize) {
  if (output == nullptr || outputSize <= 0) return 0;
  return ReadRegistryString(key, name, std::span<char>(output, static_cast<size_t>(outputSize)));
}
int ReadRegistryDword(const char* key, const char* name, uint32_t* output);
void WriteRegistryString(const char* key, const char* name, const char* text);
int WriteRegistryDword(const char* key, const char* name, uint32_t value);
int ReadUserRegistryString(const char* key, const char* name, std::span<char> output);
int ReadUserRegistryDword(const char* key, const char* name, uint32_t* output);
int WriteUserRegistryString(const char* key, const char* name, const char* text);  // 1 written, 0 not

int GetApplicationDirectory(std::span<char> output);
int GetProviderDLL(const char* key, std::span<char> output);
int GetActivityLogDirectory(std::span<char> output);
int GetProductVersion(std::span<char> output);
// At most 199 characters, cut to fit output; always 1.
int GetLocalComputerName(std::span<char> output);

char* GetRFC822Date();  // heap text, freed with free
int GetTimeZoneOffset();
// "MM/DD/YY hh:mm:ss" (18 bytes); empty when output is smaller.
void GetLogTimestamp(std::span<char> output);
int64_t GetUnixTime();
int64_t GetTimeSeconds();
// Age of the last write: unit 1 years, 2 months, 3 days, 4 hours, 5 minutes,
// 6 seconds, 7 milliseconds (every month counted as 30 days); 0 when missing.
int64_t GetFileAge(const char* path, int unit);

// 36 characters and a zero into output (37 bytes); returns 0 (S_OK), or
// HResultFromWin32(122) with an empty output when output is smaller.
int NewMessageFileName(std::span<char> output);
int NewContactFileName(std::span<char> output);

int FileExists(const char* path);
int64_t GetFileSizeByName(const char* path);
// 1 when the folder itself was removed. Symbolic links inside are removed as
// links, never followed; a path that is itself a link is refused.
int DeleteDirectoryTree(const char* path);
// There is no Windows folder here: the installation's home folder (at most
// 1023 characters). 1; 0 with an empty output when it does not fit.
int GetWindowsDirectoryChecked(std::span<char> output);

// Plain waits: no window messages exist here. WaitWithMessageLoop waits until
// the descriptor (an eventfd, pidfd, pipe...) is readable: 1, or 0 on time-out
// or an invalid descriptor; a negative time-out waits for ever.
int WaitWithMessageLoop(int waitableFd, int milliseconds);
int SleepWithMessageLoop(int milliseconds);  // 1; 0 or less returns at once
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
