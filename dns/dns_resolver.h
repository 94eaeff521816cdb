// The five exports every DNS library of the suite has, under the same names:
// callers load ZVWINDNS by name and bind these with dlsym. Texts are
// NUL-terminated 8-bit strings; output buffers belong to the caller (hosts and
// answers 4096 bytes, blacklist response and list name 1024 bytes).
#pragma once

#include <cstdint>

#include "common/logging_hook.h"

namespace zv::dns {

// Results callers see beside the query statuses of dns_query.h.
constexpr int kFound = 1;                                        // DNSCheckForRecord
constexpr int kInvalidArgument = static_cast<int>(0x80070057u);  // E_INVALIDARG
constexpr size_t kResultTextLimit = 4095;                        // characters of a hosts or answer text
constexpr size_t kHostsBufferSize = 4096;
constexpr size_t kBlacklistTextSize = 1024;

using DNSInitializeCall = int (*)(const char* serverList);
using DNSResolveSMTPServersCall = int (*)(const char* domain, char* hosts);
using DNSCheckForRecordCall = int (*)(const char* name, char* answer, const char* className, const char* typeName);
using HasORBDBEntryCall = int (*)(const char* domain, const char* address, char* response, char* listName);
using SetLoggingFunctionCall = int (*)(intptr_t context, ZvLoggingCallback callback, intptr_t value1, intptr_t value2);

}  // namespace zv::dns
