// Reading back the event log in tests.
#include "testsupport/events.h"

#include <strings.h>

#include "platform/eventlog.h"

namespace testsupport {

size_t EventCount() { return zv::eventlog::readEvents().size(); }

std::vector<std::string> EventTextsSince(size_t before, const std::string& source) {
  std::vector<std::string> texts;
  const auto events = zv::eventlog::readEvents();
  for (size_t i = before; i < events.size(); ++i) {
    if (!source.empty() && strcasecmp(events[i].source.c_str(), source.c_str()) != 0) continue;
    std::string text;
    for (const std::string& part : events[i].strings) text += (text.empty() ? "" : " | ") + part;
    texts.push_back(text);
  }
  return texts;
}

bool EventSince(size_t before, const std::string& source, const std::vector<std::string>& words) {
  for (const std::string& text : EventTextsSince(before, source)) {
    bool all = true;
    for (const std::string& word : words) all = all && text.find(word) != std::string::npos;
    if (all) return true;
  }
  return false;
}

}  // namespace testsupport
