// Automation objects of the directory manager.
#include "tools/dirmgr/local_object.h"

#include "platform/automation/object_factory.h"

namespace zv::dirmgr {

using automation::Variant;

LocalObject::LocalObject(std::string_view progId) : object_(automation::createObject(progId)) {}

void LocalObject::setText(std::string_view property, const std::string& text) {
  automation::putProperty(object_, property, Variant::text(text));
}

void LocalObject::setNumber(std::string_view property, int32_t n) {
  automation::putProperty(object_, property, Variant::longValue(n));
}

std::string LocalObject::text(std::string_view property) const {
  return automation::getProperty(object_, property).toText();
}

int32_t LocalObject::number(std::string_view property) const {
  return automation::getProperty(object_, property).toLong();
}

int32_t LocalObject::call(std::string_view method, std::vector<Variant> arguments) {
  return automation::callMethod(object_, method, arguments).toLong();
}

}  // namespace zv::dirmgr
