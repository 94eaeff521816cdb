// The service command endpoint's wire form and its client. A service
// listening for commands (command_listener.h) owns the Unix-domain socket
// "<run dir>/ZV-<service tag>"; a call is one request frame ("ZVC1", the
// operation and the text's length as 32-bit big-endian numbers, the text)
// answered by one reply frame ("ZVR1" and a 32-bit status, 0 when handled).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zv::svc {

constexpr uint32_t COMMAND_PROCESS_SERVICE_REQUEST = 0;
constexpr uint32_t COMMAND_STOP_LISTENER = 1;
// The longest request text a listener takes.
constexpr uint32_t kCommandTextLimit = 1 << 20;

// A tag names a file: letters, digits and "-" only, 1 to 63 characters.
bool IsValidServiceTag(std::string_view serviceTag);
// "<run dir>/ZV-<tag>"; empty for an invalid tag.
std::string CommandEndpointPath(std::string_view serviceTag);

std::string EncodeCommandRequest(uint32_t operation, std::string_view text);
std::string EncodeCommandReply(uint32_t status);

// Calls the endpoint of the service tag: the reply's status, or -1 when
// there is no listener, the call was refused or no reply came in time.
int CommandListener_Call(const char* serviceTag, uint32_t operation, const char* text, int timeoutMs = 10000);

}  // namespace zv::svc
