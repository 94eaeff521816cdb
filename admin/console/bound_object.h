// An automation object created by its ProgID and bound to a host the way
// every console routine binds one (Host, then SetHost), with the few calls
// the modules make on it. Errors of the object layer reach the caller as
// zv::automation::AutomationError.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/dispatch.h"

namespace zv::console {

class BoundObject {
 public:
  // Creates the object; binds it when bind is set.
  BoundObject(std::string_view progId, const std::string& host, bool bind = true);

  // Host, then SetHost (again).
  void bind(const std::string& host);

  void set(std::string_view property, const automation::Variant& value);
  void setText(std::string_view property, const std::string& text) { set(property, automation::Variant::text(text)); }
  void setNumber(std::string_view property, int32_t n) { set(property, automation::Variant::longValue(n)); }
  std::string text(std::string_view property) const;
  int32_t number(std::string_view property) const;
  // A method without arguments and its result as a number.
  int32_t call(std::string_view method);
  // A method with arguments in order.
  int32_t call(std::string_view method, std::vector<automation::Variant> arguments);
  // A method whose result is a text.
  std::string callText(std::string_view method, std::vector<automation::Variant> arguments);

 private:
  automation::ObjectRef object_;
};

// A ZVAOSO.Option for host. The option object has no host of its own: a
// settings object bound to host selects the options front's host first.
BoundObject boundOption(const std::string& host);

}  // namespace zv::console
