// The pages of the list server extension's sheets, each made for one sheet
// (its clsPPG as init data).
#pragma once

#include <memory>

#include "platform/console/property_sheet.h"

namespace zv::console::ext {

// "Logging" of the List Server node: the posting failure notices and the
// list connector's activity and debug logs with their folders.
std::unique_ptr<PropertyPage> MakeListLoggingPage();
// "General" of a list (or of a new one): its record, address map and name.
std::unique_ptr<PropertyPage> MakeListGeneralPage();
// "Options": subscription, posting with its password, replies, subject prefix.
std::unique_ptr<PropertyPage> MakeListOptionsPage();
// "Messages": the three custom notices of a list of this machine.
std::unique_ptr<PropertyPage> MakeListMessagesPage();
// "Header" and "Footer": the switch, the previews and the annotation editor.
std::unique_ptr<PropertyPage> MakeListHeaderPage();
std::unique_ptr<PropertyPage> MakeListFooterPage();

}  // namespace zv::console::ext
