// One DNS question asked of one name server, and the records of its answer.
// The question goes to that server alone (no search list, no cache, nothing
// of the machine's resolver configuration), over UDP and again over TCP when
// the UDP answer is truncated. The outcome is a status in the numbering the
// libraries' callers know.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zv::dns {

// Statuses of one query.
constexpr int kSuccess = 0;
constexpr int kFormatError = 9001;
constexpr int kServerFailure = 9002;
constexpr int kNameError = 9003;  // the name does not exist
constexpr int kNotImplemented = 9004;
constexpr int kRefused = 9005;
constexpr int kNoRecords = 9501;  // an answer without records of the asked type
constexpr int kTimeout = 1460;    // no answer in time
constexpr int kInvalidParameter = 87;

// How long one query waits for its answer, over UDP and again over TCP.
constexpr int kAnswerWaitMs = 2000;

// Record types the libraries read.
constexpr uint16_t kTypeA = 1, kTypeNS = 2, kTypeCNAME = 5, kTypePTR = 12, kTypeMX = 15, kTypeTXT = 16,
                   kTypeANY = 255;

struct Record {
  std::string owner;
  uint16_t type = 0;
  uint16_t recordClass = 0;
  std::vector<uint8_t> data;          // the raw data
  std::string host;                   // NS, CNAME, PTR: the name; MX: the exchange
  uint16_t preference = 0;            // MX
  std::vector<std::string> strings;   // TXT
  std::string address;                // A with four data bytes: dotted
};

struct QueryResult {
  int status = kTimeout;
  std::vector<Record> answers;  // the answer section, in order
};

// True for a name a query can carry: labels of 1 to 63 characters, 253 in
// all, a final dot allowed.
bool isQueryableName(std::string_view name);

// "d.c.b.a.in-addr.arpa" for the dotted IPv4 address "a.b.c.d"; empty when
// the text is not one.
std::string reverseName(std::string_view dottedAddress);
// The four numbers of a dotted IPv4 address, false when it is not one.
bool dottedAddressParts(std::string_view dottedAddress, unsigned parts[4]);

// Asks server for name with the type. Success when the answer section holds
// a record of that type (for any type other than CNAME a CNAME alone is not
// enough); a name that cannot be asked is not sent and reads as not existing.
QueryResult queryServer(const sockaddr_in& server, std::string_view name, uint16_t type);

// The answer records of a DNS reply message; what cannot be parsed ends the list.
std::vector<Record> answerRecords(const uint8_t* message, size_t length);

}  // namespace zv::dns
