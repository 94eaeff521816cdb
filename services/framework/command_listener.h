// The service command listener: other processes of the suite hand a service
// "[ZV_NOTIFY]" and "[ZV_STATUS]" requests (ProcessServiceRequest,
// client_notification.h) or ask it to stop listening, through the endpoint
// "<run dir>/ZV-<service tag>" (command_client.h has the wire form). At most
// 20 calls run at once; further callers wait in the endpoint's queue.
//
// Only callers of the service's own user, or root, are served: the socket
// file is private to that user and each caller's credentials are checked
// (SO_PEERCRED) before a byte of its request is read.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace zv::svc {

struct CommandListenerConfig {
  char ProtocolSequence[16] = "ncacn_np";
  char Endpoint[128] = {};
  int MinimumCallThreads = 1;
  int MaximumConcurrentCalls = 20;
  int WaitFlag = 0;
  char ServiceTag[64] = {};
};

// Starts the listener thread for the tag; 1.
int CommandListener_Start(const char* serviceTag);
// Stops listening, removes the endpoint and returns once the listener
// thread has ended.
void StopCommandListener();
// True while the endpoint accepts calls.
bool CommandListener_Listening();

// How long a call may take to send its request (10000 ms; tests shorten it).
void SetCommandCallTimeout(int milliseconds);

// Whether a caller of peerUid may use the endpoint of a service running as
// serviceUid.
bool CommandPeerAllowed(uid_t peerUid, uid_t serviceUid);

}  // namespace zv::svc
