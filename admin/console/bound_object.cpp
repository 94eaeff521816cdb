// Automation objects of the console's modules.
#include "admin/console/bound_object.h"

#include <strings.h>

#include <vector>

#include "admin/console/console_messages.h"
#include "platform/automation/object_factory.h"

namespace zv::console {

using automation::Variant;

bool isLocalHost(const std::string& host) { return host.empty() || strcasecmp(host.c_str(), "LOCALHOST") == 0; }

BoundObject::BoundObject(std::string_view progId, const std::string& host, bool bind)
    : object_(automation::createObject(progId)) {
  if (bind) this->bind(host);
}

void BoundObject::bind(const std::string& host) {
  setText("Host", host);
  call("SetHost");
}

void BoundObject::set(std::string_view property, const Variant& value) {
  automation::putProperty(object_, property, value);
}

std::string BoundObject::text(std::string_view property) const {
  return automation::getProperty(object_, property).toText();
}

int32_t BoundObject::number(std::string_view property) const {
  return automation::getProperty(object_, property).toLong();
}

int32_t BoundObject::call(std::string_view method) {
  std::vector<Variant> none;
  return automation::callMethod(object_, method, none).toLong();
}

int32_t BoundObject::call(std::string_view method, std::vector<Variant> arguments) {
  return automation::callMethod(object_, method, arguments).toLong();
}

std::string BoundObject::callText(std::string_view method, std::vector<Variant> arguments) {
  return automation::callMethod(object_, method, arguments).toText();
}

BoundObject boundOption(const std::string& host) {
  BoundObject select("ZVAOSO.Setting", host);
  return BoundObject("ZVAOSO.Option", host, false);
}

}  // namespace zv::console
