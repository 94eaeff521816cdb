// What the service settings pages share: their base (the sheet's clsPPG,
// the server, the settings, the loaded and restart flags), the numbers of
// their text boxes, the "Extensions" token list in its two forms, and the
// binding list of the POP3, IMAP and HTTPMail pages.
//
// NUMBERS. IsNumber is the pages' numeric test (an empty text is none);
// ToLong converts as the script language's CLng does and raises
// zv::automation::AutomationError ("Type mismatch", "Overflow") otherwise.
//
// TOKENS. "Extensions" is a list of tokens separated by one blank, read and
// written on the sheet's server. Presence is a plain substring test, so a
// longer word holding the token counts.
//   TokenRule::Pop   add and remove test presence exactly; remove, each step
//                    on every occurrence: " T " -> " ", then drop " T", "T ",
//                    "T"; nothing is written when the token is absent
//   TokenRule::Imap  the token is "AUTH=" and the mechanism; add and remove
//                    test presence without regard to case, Has exactly;
//                    remove (exact case): " T " -> " ", then drop " T", "T",
//                    and writes the result even when nothing was replaced
// Add appends " T" (or T alone to an empty list) when absent.
//
// BINDINGS. An option group of two entries ("Always bind the service to all
// available IP addresses", "Only bind to these selected IP addresses") and a
// check-box list of "127.0.0.1" and this machine's IPv4 addresses. Show
// takes a stored bindings text: exactly "(All)" selects the first entry and
// ticks every line; anything else selects the second and ticks each line
// equal to one of the ";"-separated fields, up to the first empty field.
// Joined is what apply stores: "(All)", or the ticked lines in list order
// joined by ";".
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "admin/console/bound_page.h"
#include "admin/console/page_context.h"
#include "admin/services/frame/service_settings.h"
#include "platform/console/property_sheet.h"
#include "platform/console/ui.h"

namespace zv::console::ext {

bool IsNumber(const std::string& text);
int32_t ToLong(const std::string& text);
// Blanks off both ends (VB's Trim).
std::string TrimBlanks(const std::string& text);
// The error's number as text (0 for an error of no numbered kind).
std::string ErrorNumber(const std::exception& e);

enum class TokenRule { Pop, Imap };

// The new list, or nullopt when nothing is to be written.
std::optional<std::string> AddToken(TokenRule rule, const std::string& list, const std::string& token);
std::optional<std::string> RemoveToken(TokenRule rule, const std::string& list, const std::string& token);

class ExtensionList {
 public:
  // extensions: the key's "Extensions" declaration.
  ExtensionList(const ServiceSettings& settings, TokenRule rule, const settings::Setting& extensions)
      : settings_(settings), rule_(rule), extensions_(extensions) {}
  // The token as given for POP3; the mechanism name ("NTLM") for IMAP.
  bool Has(const std::string& name, const std::string& host) const;
  void Add(const std::string& name, const std::string& host) const;
  void Remove(const std::string& name, const std::string& host) const;
  // Add when on, else Remove.
  void Set(const std::string& name, bool on, const std::string& host) const;

 private:
  std::string token(const std::string& name) const;

  const ServiceSettings& settings_;
  TokenRule rule_;
  const settings::Setting& extensions_;
};

inline constexpr char kBindAll[] = "Always bind the service to all available IP addresses";
inline constexpr char kBindSelected[] = "Only bind to these selected IP addresses";
inline constexpr char kAllBindings[] = "(All)";

class BindingList {
 public:
  // option: the option group of kBindAll and kBindSelected; list: a check-box list.
  BindingList(ControlSurface& surface, const std::string& option, const std::string& list);

  // "127.0.0.1", then this machine's addresses; false when they cannot be
  // listed (GetHostIPAddresses has shown its box).
  bool Fill(Ui& ui);
  void Show(const std::string& bindings);
  std::string Joined() const;
  // The option's effect on the list: every line ticked and the list off
  // for kBindAll, the list on for kBindSelected.
  void Follow();

  Control& option() { return option_; }
  Control& list() { return list_; }

 private:
  Control& option_;
  Control& list_;
};

// The plain box of a failure: the text and the description, no icon, the
// library's name as its title.
inline ErrorBox PlainError(std::string library, std::string text = {}) {
  return {.text = std::move(text), .icon = MsgIcon::None, .title = std::move(library)};
}

// A settings page: a bound page (admin/console/bound_page.h) whose rows
// read and write the view's settings of the sheet's server. Attach takes
// the sheet's clsPPG and its server and makes the settings of the view.
class SettingsPage : public BoundPage {
 public:
  SettingsPage(std::string name, const std::vector<ControlSpec>& controls, std::string helpTopic,
               RegistryVariant variant, std::string library, const ServiceSchema& schema, PageTexts texts);
  ~SettingsPage() override;

 protected:
  const SettingStore& Attach(PageData& data) override;
  // The box with the description alone (OK, no icon, the library's title).
  void Plain(const std::string& text);
  // Shows text once per flag, when the restart flag is set.
  void RestartNotice(bool& shown, const std::string& text, MsgIcon icon, const std::string& title);
  bool remote() const;

  const ServiceSettings& settings() const { return *settings_; }

  RegistryVariant variant_;
  std::string library_;
  const ServiceSchema& schema_;
  std::unique_ptr<ServiceRegistry> registry_;
  std::unique_ptr<ServiceSettings> settings_;
  clsPPG* context_ = nullptr;
  std::string server_;

 private:
  class Store;
  std::unique_ptr<Store> serverStore_;
};

}  // namespace zv::console::ext
