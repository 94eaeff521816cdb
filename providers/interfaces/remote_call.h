// A front export carried out on the selected remote host.
//
// API in short:
//   RemoteArgument        one argument: its bytes (address + any size) and
//                         whether the reply's bytes replace the caller's.
//   sent / sentAndCopiedBack / sentBytes / sentAndCopiedBackBytes / SentText
//                         build RemoteArguments (records, integers, byte
//                         areas of a given size, texts).
//   RemoteMethod          Exec (front exports) or Setting (registry functions).
//   RouteDecision         asks where one call goes, for the front's own file
//                         name or an explicit library name ("" for the
//                         registry exports), and holds this library's
//                         session lock from the decision through the
//                         exchange; release() before running locally.
//   callRemote            the request itself: result = parameter 0, or 0 when
//                         the exchange failed (buffers then untouched).
//   exchangeRemoteCall    the same, telling a failed exchange apart.
//   closeRemoteConnection drops the connection without QUIT (at unload).
//
// The arguments become numbered parameters (from 1, in argument order); the
// reply gives the result as parameter 0 and, for the arguments marked as
// copied back, their bytes as they stand on the host after the call.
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
#include <mutex>
#include <span>
#include <string>

#include "common/remote_admin.h"

namespace zv::front {

struct RemoteArgument {
  void* address;
  size_t size;      // bytes sent, and the room written back
  bool copiedBack;  // the reply's bytes for this argument replace the caller's
};

enum class RemoteMethod { Exec, Setting };

template <class T>
RemoteArgument sent(T* argument) {
  return {argument, sizeof(T), false};
}
template <class T>
RemoteArgument sentAndCopiedBack(T* argument) {
  return {argument, sizeof(T), true};
}
inline RemoteArgument sentBytes(void* address, size_t size) { return {address, size, false}; }
inline RemoteArgument sentAndCopiedBackBytes(void* address, size_t size) { return {address, size, true}; }

// A text travels as its characters, its terminator and one further zero byte.
// The bytes are a copy, so the caller's buffer is never read beyond its
// terminator. Keep the SentText alive until the call has returned.
class SentText {
 public:
  explicit SentText(const char* text);
  RemoteArgument argument() const { return {const_cast<char*>(bytes_.data()), bytes_.size(), false}; }

 private:
  std::string bytes_;
};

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

// Where one call goes. Holds this library's remote session lock from the
// decision until release() or destruction, so that two threads never
// interleave on the connection; callRemote under it takes the same
// (recursive) lock.
class RouteDecision {
 public:
  // libraryName: the front's own file name ("ZVAIPO.DLL"), or "" where a
  // call needs no library loaded on the host (the registry functions).
  explicit RouteDecision(const char* libraryName);
  RouteDecision(const RouteDecision&) = delete;
  RouteDecision& operator=(const RouteDecision&) = delete;

  // REMOTE_ADMIN_LOCAL, REMOTE_ADMIN_REMOTE or REMOTE_ADMIN_UNREACHABLE.
  int route() const { return route_; }
  // Lets other threads at the session, e.g. before a local backend call.
  void release();

 private:
  std::unique_lock<std::recursive_mutex> lock_;
  int route_;
};

// Runs name on the host with these arguments. The result is the reply's
// parameter 0, or 0 when the exchange failed (the caller's buffers are then
// untouched) or an argument has no buffer.
int callRemote(const char* name, std::span<const RemoteArgument> arguments,
               RemoteMethod method = RemoteMethod::Exec);

// The exchange itself: sends one EXEC or SETTING request naming name with the
// arguments as parameters 1..n, reads parameter 0 of the reply into result
// and the copied-back arguments into their buffers. False when nothing could
// be exchanged (result and buffers then untouched).
bool exchangeRemoteCall(const char* name, std::span<const RemoteArgument> arguments, int32_t& result,
                        RemoteMethod method = RemoteMethod::Exec);

// Drops the library's connection to the host without sending QUIT (at unload).
void closeRemoteConnection();

}  // namespace zv::front
