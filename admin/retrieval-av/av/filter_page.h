// The base of ZVAdminAV's pages: bound pages (admin/console/bound_page.h)
// over the filter settings of the sheet's server (the page context's
// "host"); a row's setting of a filter's key is MTAFILTER's. An edit after
// loading marks the page and asks for the restart notice, shown once per
// page at apply.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "admin/console/bound_page.h"
#include "admin/retrieval-av/av/av_config.h"
#include "admin/retrieval-av/av/av_pages.h"
#include "admin/services/frame/service_registry.h"
#include "platform/console/property_sheet.h"

namespace zv::console::ext {

class FilterPage : public BoundPage {
 public:
  FilterPage(std::string name, const std::vector<ControlSpec>& controls, std::string helpTopic, PageTexts texts);
  ~FilterPage() override;

 protected:
  // Takes "host" of the page context; clears the notice shown.
  const SettingStore& Attach(PageData& data) override;
  // A user's edit, once loading has finished.
  void Changed() { BoundPage::Changed(true); }
  // The restart notice, once per page, after an edit.
  void RestartNotice();
  BoundRow RestartRow() {
    return {.apply = [this] { RestartNotice(); }, .loads = false};
  }
  bool remote() const;

  const FilterConfig& config() const { return *config_; }

  std::string host_;
  bool noticeShown_ = false;

 private:
  class Store;
  std::unique_ptr<ServiceRegistry> registry_;
  std::unique_ptr<FilterConfig> config_;
  std::unique_ptr<Store> store_;
};

// The loading and saving boxes of the pages.
inline PageTexts FilterTexts() {
  return {.loading = {.text = "Error loading filter options: "}, .saving = {.text = "Error saving filter details: "}};
}

}  // namespace zv::console::ext
