// The registry of page classes and the stand-in page.
#include "admin/snapin/property_pages.h"

#include <string>
#include <utility>
#include <vector>

namespace zv::console {
namespace {

// Filled while the library loads, before any session runs; read only after.
std::vector<std::pair<std::string, PageFactory>>& registered() {
  static std::vector<std::pair<std::string, PageFactory>> pages;
  return pages;
}

PageFactory find(std::string_view pageClass) {
  for (const auto& [name, factory] : registered())
    if (name == pageClass) return factory;
  return nullptr;
}

// A page whose class has not landed yet: its tab stays, it writes nothing.
class StandInPage : public PropertyPage {
 public:
  explicit StandInPage(std::string_view pageClass) : PropertyPage(std::string(pageClass), kControls) {}

 private:
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "lblNotAvailable", .kind = ControlKind::Label, .label = kPageNotAvailable,
       .frame = {12, 12, 300, 32}, .enabled = false},
  };
};

}  // namespace

bool registerPage(const char* pageClass, PageFactory factory) {
  for (auto& [name, existing] : registered())
    if (name == pageClass) {
      existing = factory;
      return true;
    }
  registered().emplace_back(pageClass, factory);
  return true;
}

bool pageRegistered(std::string_view pageClass) { return find(pageClass) != nullptr; }

std::unique_ptr<PropertyPage> createPage(Zelvane& console, std::string_view pageClass) {
  if (PageFactory factory = find(pageClass)) return factory(console);
  return std::make_unique<StandInPage>(pageClass);
}

}  // namespace zv::console
