// A page whose own source is not in this tree yet: a page of the page
// class's name and help topic that says so and changes nothing. The
// service pages replace their stand-ins in the extensions' page lists.
#pragma once

#include <memory>
#include <string>

#include "platform/console/property_sheet.h"

namespace zv::console::ext {

std::unique_ptr<PropertyPage> MakeStandInPage(const std::string& pageClass, const std::string& helpTopic = "");

}  // namespace zv::console::ext
