// The base of every automation class: a table of members (properties with
// get and let, methods with typed positional parameters that may be by
// reference or optional with a default) and the generic invoke that finds a
// member by name, converts the arguments to the declared types, runs it and
// hands the by-reference values back. A class declares its table once; the
// functions in it receive the object and static_cast it to the class.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/automation/dispatch.h"

namespace zv::automation {

class AutomationObject;

struct Parameter {
  std::string name;
  // The type the argument is converted to; Empty takes any Variant as given.
  Variant::Type type = Variant::Type::Empty;
  bool byReference = false;
  bool optional = false;
  Variant defaultValue;  // for an optional argument left out
};

class MemberTable {
 public:
  using Getter = std::function<Variant(AutomationObject&)>;
  using Letter = std::function<void(AutomationObject&, const Variant&)>;
  // Receives the arguments converted to their parameters' types, one per
  // parameter; writes by-reference results into them.
  using Body = std::function<Variant(AutomationObject&, std::vector<Variant>&)>;

  struct Member {
    std::string name;
    bool isProperty = false;
    Variant::Type propertyType = Variant::Type::Empty;
    Getter get;
    Letter let;
    std::vector<Parameter> parameters;
    Body body;
  };

  // A property of the given type: a let converts the value to it first.
  void property(std::string name, Variant::Type type, Getter get, Letter let);
  void method(std::string name, std::vector<Parameter> parameters, Body body);

  // Without regard to case; null when there is none.
  const Member* find(std::string_view name) const;
  const std::vector<Member>& members() const { return members_; }

 private:
  std::vector<Member> members_;
};

class AutomationObject : public Dispatch {
 public:
  // source: the name errors raised by this object carry (its ProgID).
  AutomationObject(std::string source, const MemberTable& table) : source_(std::move(source)), table_(table) {}
  virtual ~AutomationObject() = default;

  int32_t invoke(std::string_view member, InvokeKind kind, std::vector<Variant>& args, Variant& result,
                 ErrorInfo& error) noexcept override;
  void release() noexcept override { delete this; }

  const std::string& source() const { return source_; }
  [[noreturn]] void raiseError(int32_t number) const { raise(number, source_); }

 private:
  Variant run(const MemberTable::Member& member, InvokeKind kind, std::vector<Variant>& args);

  std::string source_;
  const MemberTable& table_;
};

}  // namespace zv::automation
