// The request protocol of the script host and of AutomationRequest: one JSON
// request in, one JSON reply out.
//   {"op":"create","progid":P}                    -> {"object":N}
//   {"op":"put","object":N,"name":M,"value":V}    -> {}
//   {"op":"get","object":N,"name":M}              -> {"result":V}
//   {"op":"call","object":N,"name":M,"args":[..]} -> {"result":V,"byref":[..]}
//   {"op":"release","object":N}                   -> {}
// A failure answers {"error":{"number":E,"source":S,"description":D}}.
// Values: strings, integers, true/false and null are String, Long, Boolean
// and Empty; {"missing":true} is an optional argument left out and
// {"object":N} an object of the session. A session holds its objects until
// they are released or the session ends; it serves one caller at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/automation/dispatch.h"
#include "platform/automation/json_text.h"

namespace zv::automation {

class RequestSession {
 public:
  // creator makes the objects of "create" (a program that serves its own
  // classes); without one they come from createObject.
  using Creator = std::function<ObjectRef(const std::string& progId)>;
  RequestSession() = default;
  explicit RequestSession(Creator creator) : creator_(std::move(creator)) {}

  std::string handle(std::string_view request);
  size_t objectCount() const { return objects_.size(); }

 private:
  Json answer(const Json& request);
  const ObjectRef& objectOf(const Json& request);
  Variant toVariant(const Json& value);
  Json toJson(const Variant& value);

  Creator creator_;
  std::map<int64_t, ObjectRef> objects_;
  int64_t nextId_ = 1;
};

// The reply a failure gets.
std::string errorReply(const ErrorInfo& error);

}  // namespace zv::automation
