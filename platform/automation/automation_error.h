// Errors of the object layer as scripts see them: a number (an HRESULT in
// the 0x800A.... range of script runtime errors), a source and a text.
// Inside one library they travel as the exception AutomationError; across
// a library boundary only as ErrorInfo, so no exception leaves a library.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace zv::automation {

// Numbers as signed 32-bit values (0x800A01AD reads -2146827859).
inline constexpr int32_t kOverflow = static_cast<int32_t>(0x800A0006);
inline constexpr int32_t kInvalidArgument = static_cast<int32_t>(0x800A0005);
inline constexpr int32_t kTypeMismatch = static_cast<int32_t>(0x800A000D);
inline constexpr int32_t kDllLoadFailed = static_cast<int32_t>(0x800A0030);
inline constexpr int32_t kObjectRequired = static_cast<int32_t>(0x800A01A8);
inline constexpr int32_t kCannotCreateObject = static_cast<int32_t>(0x800A01AD);
inline constexpr int32_t kMemberNotFound = static_cast<int32_t>(0x800A01B6);
inline constexpr int32_t kArgumentNotOptional = static_cast<int32_t>(0x800A01C1);
inline constexpr int32_t kWrongArgumentCount = static_cast<int32_t>(0x800A01C2);
inline constexpr int32_t kDllEntryPointMissing = static_cast<int32_t>(0x800A01C5);
// A remote host that refused the login, or that could not be used.
inline constexpr int32_t kRemotePermissionDenied = static_cast<int32_t>(0x800A0046);
inline constexpr int32_t kRemoteUnavailable = static_cast<int32_t>(0x800A01CE);

// The source named by errors that no object raised (creation, the request
// protocol).
inline constexpr char kLayerSource[] = "Automation";

struct ErrorInfo {
  int32_t number = 0;
  std::string source;
  std::string description;
};

class AutomationError : public std::runtime_error {
 public:
  AutomationError(int32_t number, std::string source, std::string description)
      : std::runtime_error(description), info_{number, std::move(source), std::move(description)} {}
  const ErrorInfo& info() const { return info_; }

 private:
  ErrorInfo info_;
};

// The standard text of a layer error number ("Type mismatch", ...).
const char* standardDescription(int32_t number);
[[noreturn]] void raise(int32_t number, const std::string& source = kLayerSource);

}  // namespace zv::automation
