// A front export carried out on the selected remote host. The export's
// arguments become numbered parameters (from 1, in argument order); the reply
// gives the result as parameter 0 and, for the arguments marked as copied
// back, their bytes as they stand on the host after the call.
//
// Which arguments are sent and copied back, by kind of export:
//   Add, Remove, Get, FindFirst, FindNext  the record, copied back
//   Edit                                   match and new values, not copied back
//   SetPosition                            the 4-byte position, not copied back
//   GetLength                              the record, not copied back
//   GetByPosition                          the record (copied back), the position
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zv::front {

struct RemoteArgument {
  void* address;
  size_t size;      // bytes sent, and the room written back
  bool copiedBack;  // the reply's bytes for this argument replace the caller's
};

template <class T>
RemoteArgument sent(T* argument) {
  return {argument, sizeof(T), false};
}
template <class T>
RemoteArgument sentAndCopiedBack(T* argument) {
  return {argument, sizeof(T), true};
}

// The argument lists of the kinds of export above.
template <class Record>
auto recordCallArguments(Record* record) {
  return std::array{sentAndCopiedBack(record)};
}
template <class Record>
auto editCallArguments(Record* match, Record* values) {
  return std::array{sent(match), sent(values)};
}
inline auto setPositionCallArguments(int32_t* position) { return std::array{sent(position)}; }
template <class Record>
auto getLengthCallArguments(Record* record) {
  return std::array{sent(record)};
}
template <class Record>
auto getByPositionCallArguments(Record* record, int32_t* position) {
  return std::array{sentAndCopiedBack(record), sent(position)};
}

// Runs exportName on the host with these arguments. The result is the
// reply's parameter 0, or 0 when the exchange failed (the caller's buffers
// are then untouched) or an argument has no buffer.
int callRemote(const char* exportName, std::span<const RemoteArgument> arguments);

// The exchange itself: sends one EXEC request naming exportName with the
// arguments as parameters 1..n, reads parameter 0 of the reply into result
// and the copied-back arguments into their buffers. False when nothing could
// be exchanged. There is no remote-administration request client yet, so
// every exchange fails and a remote call returns 0 without touching anything.
bool exchangeRemoteCall(const char* exportName, std::span<const RemoteArgument> arguments, int32_t& result);

// Drops the library's connection to the host without sending QUIT (at unload).
// Without a request client no connection is ever opened, so there is nothing
// to drop yet.
void closeRemoteConnection();

}  // namespace zv::front
