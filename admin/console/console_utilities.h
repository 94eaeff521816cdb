// The console's small shared routines: delimited fields, the local-or-remote
// test of a host, error texts, this machine's name and IPv4 addresses, the
// service lists of the restart and encryption commands, a wait that keeps
// the session answering, moving every data folder under one root, and the
// NUL helpers of fixed-width texts.
//
//   GetField                 field n (from 1) of the text split at every
//                            delimiter (exact); "" when there is none
//   IsRemoteHost             not "" and not "LOCALHOST" in any case; no
//                            trimming: " localhost" and "127.0.0.1" are remote
//   IsTabKeyPressed          false: a front end selects a box's text when
//                            the keyboard gives it the focus
//   GetSystemErrorMessage    the platform's text of a Win32 error code; ""
//                            for a code it has no text for
//   GetLocalHostName         this machine's name; "" after the message
//                            "Windows Sockets error <code>" when it has none
//   SocketsInitialize/Cleanup  nothing to start or stop here
//   HiByte, LoByte           the bytes of a 16-bit word
//   GetHostIPAddresses       the IPv4 addresses of this machine's interfaces
//                            other than loopback, in interface order;
//                            nothing after "Winsock.dll is not responding."
//                            when it has none (callers list 127.0.0.1 themselves)
//   CollectServices          short names and display names of the services
//                            registered below a key (HKLM), appended to the
//                            two ";"-joined lists in step
//   CollectRunningServices   the same, running services only
//   WaitSeconds              lets seconds pass on a monotonic clock while the
//                            session's UI thread keeps serving (timers of
//                            other forms, the front end's requests)
//   RelocateDataDirectories  points every data folder of this machine below
//                            one root: <root>/Config, <root>/Bad Mail, the root
//                            itself (with its "/"), <root>/Queues,
//                            <root>/postoffices, <root>/Quarantine
//   TrimAtNull, NullTerminate  up to the first NUL; one NUL appended
//   GetFolderFileCount       the files directly in a folder (not its
//                            subfolders); 0 when it is missing or unreadable
//
// Message boxes are critical boxes titled "Zelvane".
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/settings/tables/pop.h"

namespace zv::console {

// The value every service's and connector's key holds its short name in
// (declared alike in each of their tables).
inline constexpr std::string_view kServiceNameValue = settings::pop::ServiceName.name;

class Ui;
class ModConfig;
class ModServices;

std::string GetField(std::string_view text, std::string_view delimiter, int32_t n);
bool IsRemoteHost(std::string_view host);
bool IsTabKeyPressed();
std::string GetSystemErrorMessage(int32_t code);

std::string GetLocalHostName(Ui& ui);
void SocketsInitialize(Ui& ui);
void SocketsCleanup(Ui& ui);
uint8_t HiByte(uint16_t word);
uint8_t LoByte(uint16_t word);
// nullopt: nothing (the caller's listing then fails); else one text an address.
std::optional<std::vector<std::string>> GetHostIPAddresses(Ui& ui);

void CollectServices(const ModServices& services, const std::string& key, std::string& names,
                     std::string& displayNames);
void CollectRunningServices(const ModServices& services, const std::string& key, std::string& names,
                            std::string& displayNames);
// The four area keys (Agents, Connectors, Providers, Services of the root
// key) one after the other, as the commands that act on every service do.
void CollectAllServices(const ModServices& services, std::string& names, std::string& displayNames,
                        bool runningOnly = false);

// Milliseconds of a monotonic clock; tests give their own.
using MonotonicClock = std::function<int64_t()>;
void WaitSeconds(Ui& ui, int32_t seconds, const MonotonicClock& clock = {});

void RelocateDataDirectories(const ModConfig& config, const std::string& root);

int32_t GetFolderFileCount(const std::string& path);

std::string TrimAtNull(std::string_view text);
std::string NullTerminate(std::string_view text);

}  // namespace zv::console
