// What the console's own property pages share: the snap-in they belong to
// (CurrentHost, the modules, the operations), the loaded flag that keeps
// Initialize's filling of the controls from marking the page changed, and
// the refusal of an apply (the page marked changed again, the message, the
// focus on the control at fault).
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "admin/console/bound_page.h"
#include "admin/console/scoped_option.h"
#include "admin/snapin/zelvane_snapin.h"
#include "platform/console/console.h"

namespace zv::console {

class ConsolePage : public PropertyPage {
 public:
  ConsolePage(Zelvane& console, std::string name, const std::vector<ControlSpec>& controls, std::string helpTopic)
      : PropertyPage(std::move(name), controls, std::move(helpTopic)), console_(console) {}

 protected:
  Zelvane& snapIn() const { return console_; }
  const ModConfig& config() const { return console_.config(); }
  // The console's shared look-ups, on CurrentHost.
  ModMain operations() const { return ModMain(ui(), console_.CurrentHost); }

  void markChanged() {
    if (loaded_) SetChanged();
  }
  // Ends an apply: nothing written, the sheet stays open on this page.
  void refuse(std::string_view message, MsgIcon icon, std::string_view title, Control* focus = nullptr) {
    SetChanged();
    ui().MsgBox(message, MsgButtons::Ok, icon, title);
    if (focus) focus->setFocus();
  }

  bool loaded_ = false;

 private:
  Zelvane& console_;
};

// The console's settings of a host as bound rows read and write them: a
// row's declaration through its row of modConfig (a std::logic_error for
// one the console's view does not hold).
class ConfigStore : public SettingStore {
 public:
  ConfigStore(const ModConfig& config, std::string host) : config_(config), host_(std::move(host)) {}
  int32_t number(const settings::Setting& setting) const override { return config_.number(id(setting), host_); }
  std::string text(const settings::Setting& setting) const override { return config_.text(id(setting), host_); }
  void setNumber(const settings::Setting& setting, int32_t value) const override {
    config_.setNumber(id(setting), value, host_);
  }
  void setText(const settings::Setting& setting, const std::string& value) const override {
    config_.setText(id(setting), value, host_);
  }

 private:
  static Setting id(const settings::Setting& setting) {
    const SettingRow* row = settingRowOf(setting);
    if (!row) throw std::logic_error("the console has no row for \"" + std::string(setting.name) + "\"");
    return row->id;
  }

  const ModConfig& config_;
  std::string host_;
};

// The frame of the server's settings pages: bound pages over the console's
// settings of the page context's "host" (or of CurrentHost).
class ServerPage : public BoundPage {
 public:
  ServerPage(Zelvane& console, std::string name, const std::vector<ControlSpec>& controls, std::string helpTopic,
             PageTexts texts)
      : BoundPage(std::move(name), controls, std::move(helpTopic), std::move(texts)), console_(console) {}

 protected:
  const SettingStore& Attach(PageData& data) override { return AttachTo(data.as<PageContextDictionary>()["host"]); }
  // The store for host (a page of CurrentHost says so).
  const SettingStore& AttachTo(std::string host) {
    host_ = std::move(host);
    store_.emplace(console_.config(), host_);
    return *store_;
  }
  Zelvane& snapIn() const { return console_; }
  const ModConfig& config() const { return console_.config(); }
  void markChanged() {
    if (loaded_) SetChanged();
  }
  // The console's refusal: the page marked changed again, the message, the focus.
  void Refuse(Control& focus, const std::string& text, MsgIcon icon, const std::string& title) override {
    SetChanged();
    ui().MsgBox(text, MsgButtons::Ok, icon, title);
    focus.setFocus();
  }

  std::string host_;

 private:
  Zelvane& console_;
  std::optional<ConfigStore> store_;
};

// The frame of the pages of a postoffice's (or its mailboxes') sheet: bound
// pages (bound_page.h) whose rows are steps over the postoffice's options,
// for the page context's "postoffice" on its "host". Loading starts with
// nothing marked; an edit marks the page once loading has finished.
class PostofficePage : public BoundPage {
 public:
  PostofficePage(Zelvane& console, std::string name, const std::vector<ControlSpec>& controls, std::string helpTopic,
                 PageTexts texts)
      : BoundPage(std::move(name), controls, std::move(helpTopic), std::move(texts)), console_(console) {}

 protected:
  const SettingStore& Attach(PageData& data) override {
    context_ = &data.as<PageContextDictionary>();
    postoffice_ = (*context_)["postoffice"];
    host_ = (*context_)["host"];
    return NoSettings();
  }
  Zelvane& snapIn() const { return console_; }
  const ModConfig& config() const { return console_.config(); }
  ModMain operations() const { return ModMain(ui(), console_.CurrentHost); }
  void markChanged() {
    if (loaded_) SetChanged();
  }

  PageContextDictionary* context_ = nullptr;
  std::string postoffice_, host_;

 private:
  Zelvane& console_;
};

// The boxes of pages that tell an error with its number: "Init:Err (n):text".
inline PageTexts NumberedErrorTexts() {
  return {.loading = {.text = "Init:Err ", .describe = numberedError},
          .saving = {.text = "Apply:Err ", .describe = numberedError}};
}

// A value typed into a box that becomes one line of a stored text (a header
// line, a record field): CR and LF are refused, as they would start another.
inline bool isSingleLine(std::string_view text) { return text.find_first_of("\r\n") == std::string_view::npos; }

}  // namespace zv::console
