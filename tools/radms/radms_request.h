// One request as zvradms reads it: the method, the function or library it
// names, the AUTH fields and the parameters decoded from their payloads, and
// the replies it writes. A parameter is decoded into a zero-filled buffer of
// at least kParameterFloor bytes, so an export that reads a whole record
// stays inside its buffer even when a client sends fewer bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zv::radms {

inline constexpr int kMaxRequestLength = 32767;
inline constexpr int kMaxParameters = 4;
inline constexpr int kMaxParameterSize = 65536;
inline constexpr size_t kParameterFloor = 16384;

inline constexpr char kSuccessReply[] = "<DATA><STATUS>SUCCESS</STATUS></DATA>";
inline constexpr char kFailureReply[] = "<DATA><STATUS>FAILURE</STATUS></DATA>";

// A refusal that says why: "<DATA><STATUS>FAILURE</STATUS><ERROR>reason
// </ERROR></DATA>". Clients look only for the success status, so the reason
// is for the administrator reading the reply.
std::string failureReply(std::string_view reason);

struct Parameter {
  int size = 0;                      // the SIZE the client gave
  std::vector<unsigned char> bytes;  // at least max(size, kParameterFloor) bytes
};

struct Request {
  std::string method;
  std::string function;
  std::string library;
  std::string protocol;
  std::string credentials;
  std::vector<Parameter> parameters;  // parameters 1..n
};

// False for a request that cannot be carried out: more than kMaxParameters
// parameters, a SIZE out of range or a payload that does not decode.
bool parseRequest(std::string_view text, Request& request);

// "<DATA><STATUS>SUCCESS</STATUS>" with parameter 0 = result and the listed
// parameters under their numbers (1-based). Parameters that would take the
// reply beyond kMaxRequestLength are left out.
std::string resultReply(int32_t result, const std::vector<Parameter>& parameters,
                        const std::vector<int>& returnedNumbers);

// The text between "<tag>" and "</tag>" (first occurrence); empty when missing.
std::string elementText(std::string_view text, std::string_view tag);

}  // namespace zv::radms
