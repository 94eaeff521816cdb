// The interface every automation object offers: members found by name,
// without regard to case, as a property get, a property let or a method
// call with positional arguments. It is the only thing that crosses from a
// component library to its caller, so it reports failures as ErrorInfo and
// never throws; an object is ended by release(), inside its own library.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/automation/automation_error.h"
#include "platform/automation/variant.h"

namespace zv::automation {

enum class InvokeKind { PropertyGet, PropertyPut, Method };

class Dispatch {
 public:
  // Property put: args holds the one new value. Method: args holds the
  // arguments in order (Variant::missing() for one left out); on return the
  // by-reference arguments hold their new values. 0 on success, otherwise
  // the error's number with error filled.
  virtual int32_t invoke(std::string_view member, InvokeKind kind, std::vector<Variant>& args, Variant& result,
                         ErrorInfo& error) noexcept = 0;
  virtual void release() noexcept = 0;

 protected:
  ~Dispatch() = default;
};

// Shares an object created by a factory; the last owner releases it.
inline ObjectRef adopt(Dispatch* object) {
  return ObjectRef(object, [](Dispatch* o) {
    if (o != nullptr) o->release();
  });
}

// Convenience wrappers that throw AutomationError on failure.
Variant getProperty(const ObjectRef& object, std::string_view name);
void putProperty(const ObjectRef& object, std::string_view name, const Variant& value);
Variant callMethod(const ObjectRef& object, std::string_view name, std::vector<Variant>& args);

}  // namespace zv::automation
