// The three ways a front export goes, decided afresh at every call:
//   local        the backend's export of the same name, called with the
//                caller's own buffers (0 without backend or export, which
//                counts as a failed call: Front::noteFailure);
//   remote       an EXEC on the selected host (remote_call.h);
//   unreachable  0, nothing sent.
// One helper per kind of export; each builds its remote argument list from
// the table in remote_call.h. No exception leaves an export.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/logging_hook.h"
#include "common/remote_admin.h"
#include "common/remote_trace.h"
#include "providers/interfaces/front_frame.h"
#include "providers/interfaces/remote_call.h"

namespace zv::front {

template <size_t N, class... Args>
int forwardCall(const Front& front, const char* exportName, const std::array<RemoteArgument, N>& remoteArguments,
                Args*... arguments) noexcept {
  try {
    // The session lock is held from the decision through the exchange; a
    // local call runs without it.
    RouteDecision decision(front.description().ownFileName);
    switch (decision.route()) {
      case REMOTE_ADMIN_LOCAL: {
        decision.release();
        void* backendFunction = front.backendExport(exportName);
        if (backendFunction == nullptr) {
          front.noteFailure(exportName);
          return 0;
        }
        return reinterpret_cast<int (*)(Args*...)>(backendFunction)(arguments...);
      }
      case REMOTE_ADMIN_REMOTE:
        return callRemote(exportName, remoteArguments);
      default:
        front.noteFailure(exportName, "the selected remote host cannot be reached");
        return 0;
    }
  } catch (...) {
    front.noteFailure(exportName, "an error ended the call");
    return 0;
  }
}

// <Entity>Add, Remove, Get, FindFirst, FindNext.
template <class Record>
int forwardRecord(const Front& front, const char* exportName, Record* record) noexcept {
  return forwardCall(front, exportName, recordCallArguments(record), record);
}

template <class Record>
int forwardEdit(const Front& front, const char* exportName, Record* match, Record* values) noexcept {
  return forwardCall(front, exportName, editCallArguments(match, values), match, values);
}

inline int forwardSetPosition(const Front& front, const char* exportName, int32_t* position) noexcept {
  return forwardCall(front, exportName, setPositionCallArguments(position), position);
}

template <class Record>
int forwardGetLength(const Front& front, const char* exportName, Record* record) noexcept {
  return forwardCall(front, exportName, getLengthCallArguments(record), record);
}

template <class Record>
int forwardGetByPosition(const Front& front, const char* exportName, Record* record, int32_t* position) noexcept {
  return forwardCall(front, exportName, getByPositionCallArguments(record, position), record, position);
}

// Handed to the backend, never sent to a host; the front's own remote
// client writes its trace through it.
inline int forwardSetLoggingFunction(const Front& front, intptr_t callerValue, ZvLoggingCallback callback,
                                     intptr_t extra1, intptr_t extra2) noexcept {
  try {
    RemoteAdmin_SetTraceCallback(callback, callerValue, extra1, extra2);
    return ForwardSetLoggingFunction(front.backend(), callerValue, callback, extra1, extra2);
  } catch (...) {
    return 0;
  }
}

// Selects the host of this library's later calls; never connects.
inline int selectCurrentHost(const char* host) noexcept {
  RemoteAdmin_SetCurrentHost(host != nullptr ? host : "");
  return 1;
}

}  // namespace zv::front
