// Member look-up and argument conversion of automation objects.
#include "platform/automation/automation_object.h"

#include <cctype>

namespace zv::automation {
namespace {

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

int32_t failed(const AutomationError& e, ErrorInfo& error) {
  error = e.info();
  return error.number;
}

}  // namespace

void MemberTable::property(std::string name, Variant::Type type, Getter get, Letter let) {
  Member m;
  m.name = std::move(name);
  m.isProperty = true;
  m.propertyType = type;
  m.get = std::move(get);
  m.let = std::move(let);
  members_.push_back(std::move(m));
}

void MemberTable::method(std::string name, std::vector<Parameter> parameters, Body body) {
  Member m;
  m.name = std::move(name);
  m.parameters = std::move(parameters);
  m.body = std::move(body);
  members_.push_back(std::move(m));
}

const MemberTable::Member* MemberTable::find(std::string_view name) const {
  for (const Member& m : members_)
    if (sameName(m.name, name)) return &m;
  return nullptr;
}

int32_t AutomationObject::invoke(std::string_view name, InvokeKind kind, std::vector<Variant>& args, Variant& result,
                                 ErrorInfo& error) noexcept {
  try {
    const MemberTable::Member* member = table_.find(name);
    if (member == nullptr)
      throw AutomationError(kMemberNotFound, source_,
                            std::string(standardDescription(kMemberNotFound)) + ": '" + std::string(name) + "'");
    result = run(*member, kind, args);
    return 0;
  } catch (const AutomationError& e) {
    return failed(e, error);
  } catch (const std::exception& e) {
    return failed(AutomationError(kInvalidArgument, source_, e.what()), error);
  } catch (...) {
    return failed(AutomationError(kInvalidArgument, source_, standardDescription(kInvalidArgument)), error);
  }
}

Variant AutomationObject::run(const MemberTable::Member& member, InvokeKind kind, std::vector<Variant>& args) {
  if (member.isProperty) {
    if (kind == InvokeKind::PropertyPut) {
      if (args.size() != 1 || !member.let) raiseError(kWrongArgumentCount);
      if (args[0].isMissing()) raiseError(kArgumentNotOptional);
      // Conversion errors of a let name the object, not the layer.
      Variant value;
      try {
        value = args[0].as(member.propertyType);
      } catch (const AutomationError& e) {
        raiseError(e.info().number);
      }
      member.let(*this, value);
      return {};
    }
    // A property read as a call without arguments reads it.
    if (!args.empty()) raiseError(kWrongArgumentCount);
    return member.get(*this);
  }
  if (kind == InvokeKind::PropertyPut) raiseError(kMemberNotFound);
  const auto& parameters = member.parameters;
  if (args.size() > parameters.size()) raiseError(kWrongArgumentCount);
  std::vector<Variant> values(parameters.size());
  for (size_t i = 0; i < parameters.size(); ++i) {
    const Parameter& p = parameters[i];
    if (i >= args.size() || args[i].isMissing()) {
      if (!p.optional) raiseError(kArgumentNotOptional);
      values[i] = p.defaultValue;
      continue;
    }
    try {
      values[i] = args[i].as(p.type);
    } catch (const AutomationError& e) {
      raiseError(e.info().number);
    }
  }
  Variant result = member.body(*this, values);
  for (size_t i = 0; i < parameters.size() && i < args.size(); ++i)
    if (parameters[i].byReference && !args[i].isMissing()) args[i] = values[i];
  return result;
}

// -- throwing wrappers --------------------------------------------------------

namespace {

Variant invokeOrThrow(const ObjectRef& object, std::string_view name, InvokeKind kind, std::vector<Variant>& args) {
  if (!object) raise(kObjectRequired);
  Variant result;
  ErrorInfo error;
  if (object->invoke(name, kind, args, result, error) != 0)
    throw AutomationError(error.number, error.source, error.description);
  return result;
}

}  // namespace

Variant getProperty(const ObjectRef& object, std::string_view name) {
  std::vector<Variant> none;
  return invokeOrThrow(object, name, InvokeKind::PropertyGet, none);
}

void putProperty(const ObjectRef& object, std::string_view name, const Variant& value) {
  std::vector<Variant> args{value};
  invokeOrThrow(object, name, InvokeKind::PropertyPut, args);
}

Variant callMethod(const ObjectRef& object, std::string_view name, std::vector<Variant>& args) {
  return invokeOrThrow(object, name, InvokeKind::Method, args);
}

}  // namespace zv::automation
