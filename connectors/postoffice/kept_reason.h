// Why the recipient a delivery thread works on stays in the queue. Every
// road of the delivery that cannot finish a recipient through no fault of
// the message (a provider that gives no answer, a write that fails, a
// notice that cannot be queued) returns KeepForLater(why), -1; the thread
// keeps that recipient for a later try and reports the first reason.
#pragma once

#include <string>

namespace zv::poc {

// Notes why for this thread (the first reason since the last take stands). -1.
int KeepForLater(const std::string& why);
// The reason noted since the last take, and forgets it.
std::string TakeKeptReason();
// The error code of the last failed file operation, in words.
std::string LastFileError();

}  // namespace zv::poc
