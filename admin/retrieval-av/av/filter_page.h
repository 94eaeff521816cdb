// The base of ZVAdminAV's pages: the sheet's server from the page context,
// the settings on it, and the loaded, changed and notice-shown flags.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "admin/retrieval-av/av/av_config.h"
#include "admin/retrieval-av/av/av_pages.h"
#include "admin/services/frame/service_registry.h"
#include "platform/console/property_sheet.h"

namespace zv::console::ext {

class FilterPage : public PropertyPage {
 public:
  using PropertyPage::PropertyPage;

 protected:
  // Takes "host" of the page context; clears loaded and notice shown.
  void Bind(PageData& data);
  // A user's edit, once loading has finished.
  void Changed();
  // The restart notice, once per page, after an edit.
  void RestartNotice();
  void Failure(const std::string& prefix, const std::exception& e);
  bool remote() const;

  const FilterConfig& config() const { return *config_; }

  std::string host_;
  bool loaded_ = false;
  bool changed_ = false;
  bool noticeShown_ = false;

 private:
  std::unique_ptr<ServiceRegistry> registry_;
  std::unique_ptr<FilterConfig> config_;
};

}  // namespace zv::console::ext
