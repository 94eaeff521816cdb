// Classes served by a program of their own. A program registers each of its
// ProgIDs under HKLM\SOFTWARE\Classes\<ProgID> with the value "Program" (the
// program's file) in place of "Library". Creating such an object starts the
// program with the argument "-Embedding" and one end of a socket as its
// descriptor 3, over which it answers the request protocol
// (request_session.h): every member call of the object, and of the objects
// it hands out, crosses to that process and returns before the next one is
// made. The program ends when its caller has let go of the last of its
// objects (the socket closes), or after the reply of a member that asked for
// the end (endObjectServer); each creation starts a process of its own.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/automation/dispatch.h"

namespace zv::automation {

inline constexpr char kProgramValue[] = "Program";
inline constexpr char kEmbeddingArgument[] = "-Embedding";
inline constexpr int kObjectChannelFd = 3;

// Starts program and creates progId in it. Raises kCannotCreateObject when
// the program cannot be started or does not create the object.
ObjectRef createServedObject(const std::string& program, std::string_view progId);

// For a program's own registration.
bool registerProgramClass(std::string_view progId, std::string_view programPath);

// The program's side: answers requests on fd until the caller closes it or
// a member called endObjectServer. "create" requests go to creator (null
// for a ProgID it does not serve). Standard output goes to standard error
// meanwhile, so nothing a library prints reaches the channel. 0 at the end.
using ServedClassFactory = std::function<Dispatch*(const std::string& progId)>;
int serveObjects(int fd, ServedClassFactory creator);
// Asked by a member while it runs: the server ends once its reply is sent.
void endObjectServer();

}  // namespace zv::automation
