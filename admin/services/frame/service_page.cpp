// What the service settings pages share.
#include "admin/services/frame/service_page.h"

#include <strings.h>

#include "admin/common/list_compare.h"
#include "admin/console/console_utilities.h"
#include "admin/console/ui_messages.h"
#include "platform/automation/automation_error.h"
#include "platform/automation/variant.h"
#include "platform/console/errors.h"
#include "platform/console/ui.h"

namespace zv::console::ext {

bool IsNumber(const std::string& text) {
  double value = 0;
  return IsNumericText(text, value);
}

int32_t ToLong(const std::string& text) { return automation::Variant::text(text).toLong(); }

std::string TrimBlanks(const std::string& text) {
  const size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) return {};
  return text.substr(start, text.find_last_not_of(' ') - start + 1);
}

std::string ErrorNumber(const std::exception& e) { return ErrorNumberOf(e); }

// ---- "Extensions".

namespace {

bool containsNoCase(const std::string& text, const std::string& part) {
  if (part.empty()) return true;
  for (size_t at = 0; at + part.size() <= text.size(); ++at)
    if (strncasecmp(text.c_str() + at, part.c_str(), part.size()) == 0) return true;
  return false;
}

bool present(TokenRule rule, const std::string& list, const std::string& token) {
  return rule == TokenRule::Pop ? list.find(token) != std::string::npos : containsNoCase(list, token);
}

// Every occurrence, left to right, not overlapping.
std::string replaceAll(std::string text, const std::string& what, const std::string& with) {
  if (what.empty()) return text;
  std::string out;
  size_t from = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, from)) {
    out.append(text, from, at - from);
    out += with;
    from = at + what.size();
  }
  out.append(text, from, std::string::npos);
  return out;
}

}  // namespace

std::optional<std::string> AddToken(TokenRule rule, const std::string& list, const std::string& token) {
  if (present(rule, list, token)) return std::nullopt;
  return list.empty() ? token : list + " " + token;
}

std::optional<std::string> RemoveToken(TokenRule rule, const std::string& list, const std::string& token) {
  if (!present(rule, list, token)) return std::nullopt;
  std::string out = replaceAll(list, " " + token + " ", " ");
  out = replaceAll(out, " " + token, "");
  if (rule == TokenRule::Pop) out = replaceAll(out, token + " ", "");
  return replaceAll(out, token, "");
}

std::string ExtensionList::token(const std::string& name) const {
  return rule_ == TokenRule::Imap ? "AUTH=" + name : name;
}

bool ExtensionList::Has(const std::string& name, const std::string& host) const {
  return settings_.text(extensions_, host).find(token(name)) != std::string::npos;
}

void ExtensionList::Add(const std::string& name, const std::string& host) const {
  if (auto list = AddToken(rule_, settings_.text(extensions_, host), token(name)))
    settings_.setText(extensions_, *list, host);
}

void ExtensionList::Remove(const std::string& name, const std::string& host) const {
  if (auto list = RemoveToken(rule_, settings_.text(extensions_, host), token(name)))
    settings_.setText(extensions_, *list, host);
}

void ExtensionList::Set(const std::string& name, bool on, const std::string& host) const {
  if (on) Add(name, host);
  else Remove(name, host);
}

// ---- Bindings.

BindingList::BindingList(ControlSurface& surface, const std::string& option, const std::string& list)
    : option_(surface.control(option)), list_(surface.control(list)) {}

bool BindingList::Fill(Ui& ui) {
  list_.clearItems();
  list_.addItem("127.0.0.1");
  std::optional<std::vector<std::string>> addresses = GetHostIPAddresses(ui);
  if (!addresses) return false;
  for (const std::string& address : *addresses) list_.addItem(address);
  return true;
}

void BindingList::Follow() {
  if (option_.listIndex() == 0) {
    for (int i = 0; i < list_.listCount(); ++i) list_.setItemSelected(i, true);
    list_.setEnabled(false);
  } else {
    list_.setEnabled(true);
  }
}

void BindingList::Show(const std::string& bindings) {
  if (bindings == kAllBindings) {
    option_.setListIndex(0);
  } else {
    option_.setListIndex(1);
    for (int i = 0; i < list_.listCount(); ++i)
      for (int n = 1;; ++n) {
        const std::string field = GetField(bindings, ";", n);
        if (field.empty()) break;
        if (field == list_.item(i)) list_.setItemSelected(i, true);
      }
  }
  Follow();
}

std::string BindingList::Joined() const {
  if (option_.listIndex() == 0) return kAllBindings;
  std::string joined;
  for (int i = 0; i < list_.listCount(); ++i) {
    if (!list_.itemSelected(i)) continue;
    if (!joined.empty()) joined += ";";
    joined += list_.item(i);
  }
  return joined;
}

// ---- The page base.

class SettingsPage::Store : public SettingStore {
 public:
  Store(const ServiceSettings& settings, std::string server) : settings_(settings), server_(std::move(server)) {}
  int32_t number(const settings::Setting& setting) const override { return settings_.number(setting, server_); }
  std::string text(const settings::Setting& setting) const override { return settings_.text(setting, server_); }
  void setNumber(const settings::Setting& setting, int32_t value) const override {
    settings_.setNumber(setting, value, server_);
  }
  void setText(const settings::Setting& setting, const std::string& value) const override {
    settings_.setText(setting, value, server_);
  }

 private:
  const ServiceSettings& settings_;
  std::string server_;
};

SettingsPage::SettingsPage(std::string name, const std::vector<ControlSpec>& controls, std::string helpTopic,
                           RegistryVariant variant, std::string library, const ServiceSchema& schema,
                           PageTexts texts)
    : BoundPage(std::move(name), controls, std::move(helpTopic), std::move(texts)),
      variant_(variant),
      library_(std::move(library)),
      schema_(schema) {}

SettingsPage::~SettingsPage() = default;

const SettingStore& SettingsPage::Attach(PageData& data) {
  context_ = &data.as<clsPPG>();
  server_ = context_->Domain;
  registry_ = std::make_unique<ServiceRegistry>(variant_, MessagesOn(ui()), library_);
  settings_ = std::make_unique<ServiceSettings>(*registry_, schema_);
  serverStore_ = std::make_unique<Store>(*settings_, server_);
  return *serverStore_;
}

void SettingsPage::Plain(const std::string& text) { ui().MsgBox(text, MsgButtons::Ok, MsgIcon::None, library_); }

void SettingsPage::RestartNotice(bool& shown, const std::string& text, MsgIcon icon, const std::string& title) {
  if (shown || !restart_) return;
  shown = true;
  ui().MsgBox(text, MsgButtons::Ok, icon, title);
}

bool SettingsPage::remote() const { return IsRemoteHost(server_); }

}  // namespace zv::console::ext
