// modDirectory: the directory front's entry exports (ZVAIDP, bound by name
// on first use) as the contact details page calls them, and its property
// reader. The front keeps its filter, current entry and pending properties
// per thread, so one page's steps run on the session's UI thread without
// another directory call between them. Texts go as the front takes them.
#pragma once

#include <cstdint>
#include <string>

namespace zv::console {

class DirectoryFront {
 public:
  // Selects host on the front ("" or "LOCALHOST": this machine) for the
  // calls that follow.
  explicit DirectoryFront(const std::string& host);

  int32_t ClearFilter();
  int32_t SetFilterProperty(const std::string& name, const std::string& value);
  int32_t GetEntry();
  int32_t OpenEntry(const std::string& locator, const std::string& properties);
  int32_t ClearEntry();
  int32_t SetProperty(const std::string& locator, const std::string& name, const std::string& value);
  int32_t Commit();
  int32_t PropertyType(const std::string& name);

  // modDirectory.GetEntryProperty: one property as text ("" when the entry
  // has none; a number, type 7, in decimal). "" locator: the current entry.
  std::string GetEntryProperty(const std::string& locator, const std::string& name);
};

}  // namespace zv::console
