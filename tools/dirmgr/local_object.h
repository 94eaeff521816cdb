// An automation object created by its ProgID, as the directory manager uses
// them: it works on this machine only, so it never names a host. Errors of
// the object layer reach the caller as zv::automation::AutomationError.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/dispatch.h"

namespace zv::dirmgr {

class LocalObject {
 public:
  explicit LocalObject(std::string_view progId);

  void setText(std::string_view property, const std::string& text);
  void setNumber(std::string_view property, int32_t n);
  std::string text(std::string_view property) const;
  int32_t number(std::string_view property) const;
  // A method and its result as a number.
  int32_t call(std::string_view method, std::vector<automation::Variant> arguments = {});

 private:
  automation::ObjectRef object_;
};

}  // namespace zv::dirmgr
