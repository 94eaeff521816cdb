// Internal to the façade: the classes it serves.
#pragma once

#include "platform/system/wmi.h"

namespace zv::wmi::detail {

struct ClassInfo;
// By name without regard to case; nullptr for a class this machine does
// not have.
const ClassInfo* findClass(std::string_view name);
const std::string& canonicalName(const ClassInfo& info);

// A class object (for SpawnInstance_).
ObjectPtr classObject(const ClassInfo& info);
// The instance with these keys; nullptr with error set when there is none.
ObjectPtr getInstance(const ClassInfo& info, const ObjectPath& path, Error& error);
// The instances a query selects (conditions not yet applied).
bool candidates(const ClassInfo& info, const std::vector<Condition>& conditions, std::vector<ObjectPtr>& out,
                Error& error);

bool filtersItself(const ClassInfo& info);

ObjectPtr inParameters(const Object& target, std::string_view method, Error& error);
ObjectPtr execMethod(const Object& target, std::string_view method, const ObjectPtr& in, Error& error);

bool equalNoCase(std::string_view a, std::string_view b);

}  // namespace zv::wmi::detail
