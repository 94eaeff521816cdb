// Requests and replies of remote administration once the session is up.
//
// A request is one ASCII text of at most 32767 characters:
//   <DATA><METHOD>EXEC</METHOD><FUNCTION>name</FUNCTION><PARAMETERS>
//     <PARAMETER1 SIZE=n>payload</PARAMETER1>...
//   </PARAMETERS></DATA>
// (SETTING in place of EXEC for the registry functions). A payload is the
// argument's bytes compressed (compressor.h) and then written in base64. A
// reply carries elements of the same form anywhere in its text: parameter 0
// is the result, the others the arguments as the host left them.
//
// Buffers are the protocol's: 32768 bytes for a request and for a reply.
// Trace lines (remote_trace.h) name sizes and functions only, never a payload.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

inline constexpr int kRemoteAdminBufferSize = 32768;

// request: the request buffer (kRemoteAdminBufferSize bytes; no more is
// used). 1, or 0 with an empty request when the text does not fit.
int RemoteAdmin_BuildExecRequest(std::span<char> request, const char* exportName);
int RemoteAdmin_BuildSettingRequest(std::span<char> request, const char* functionName);
// Inserts the parameter element before "</PARAMETERS>". 1; 0 when the work
// buffers cannot be had, the argument's payload does not fit one buffer, the
// request holds no terminated text or would not fit its buffer (the request
// is then as it was).
int RemoteAdmin_AddParameter(std::span<char> request, int number, const void* argument, int size);
// Sends the request and receives the reply (read until "</DATA>", the buffer
// limit or the time-out). 1, or 0 on failure.
int RemoteAdmin_Exchange(const char* request, char* reply, int replySize);
// Decodes the element into output (at most outputSize bytes). 1 when decoded;
// 0 when missing or undecodable, output then untouched.
int RemoteAdmin_GetParameter(const char* reply, int number, void* output, int outputSize);
// Copies the element's payload text into payload (at most
// kRemoteAdminBufferSize bytes are used; empty when missing or when the text
// does not fit). The SIZE value, 0 when the element is missing or cut.
int RemoteAdmin_ParseParameter(const char* reply, int number, std::span<char> payload);
// The compressed, base64-encoded text (at most outputSize - 1 characters);
// empty when it does not fit. Returns the text's length.
int RemoteAdmin_Serialize(const void* argument, int size, char* output, int outputSize);
// Decodes and decompresses payload into output, storing at most outputSize
// bytes. 1 when decoded; 0 for invalid base64, a corrupt payload or one that
// does not fit (output then untouched).
int RemoteAdmin_Deserialize(const char* payload, void* output, int outputSize);
// Copies text into output (outputSize bytes) with insertion before the first
// occurrence of marker. 1; 0 when the marker is missing (text copied
// unchanged) or the result does not fit (output empty).
int InsertBefore(const char* text, const char* marker, const char* insertion, char* output, int outputSize);

namespace zv::remote_admin {

// The payload text of parameter `number` of a reply or request, and its SIZE
// value. False when the element is missing: no "<PARAMETERn" followed by a
// space or ">", no SIZE= in its opening tag, or no closing "</PARAMETERn>".
bool findParameter(std::string_view text, int number, std::string_view& payload, int& size);

}  // namespace zv::remote_admin
