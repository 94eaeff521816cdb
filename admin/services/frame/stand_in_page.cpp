// The stand-in page.
#include "admin/services/frame/stand_in_page.h"

namespace zv::console::ext {
namespace {

class StandInPage : public PropertyPage {
 public:
  StandInPage(const std::string& pageClass, const std::string& helpTopic)
      : PropertyPage(pageClass, kControls, helpTopic) {}

 private:
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "lblMessage", .kind = ControlKind::Label, .label = "This page is not available in this version.",
       .frame = {12, 12, 300, 32}},
  };
};

}  // namespace

std::unique_ptr<PropertyPage> MakeStandInPage(const std::string& pageClass, const std::string& helpTopic) {
  return std::make_unique<StandInPage>(pageClass, helpTopic);
}

}  // namespace zv::console::ext
