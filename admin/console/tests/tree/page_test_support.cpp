// Sheets through the requests and the stores through the objects.
#include "admin/console/tests/tree/page_test_support.h"

#include "admin/console/bound_object.h"

namespace treetest {

using zv::console::BoundObject;

// id_ goes in unquoted, so it must be valid JSON as it stands. rest is either empty or raw members
// with a leading comma: show("Users") sends {"do":"page","sheet":ID,"page":"Users"}.
Json SheetDriver::sheetRequest(const std::string& what, const std::string& rest) {
  return (*console_)(R"({"do":")" + what + R"(","sheet":)" + id_ + rest + "}");
}

// Page and control are quoted here but value is not, so that a list can be passed as well as a
// string. Plain text goes through setText, which quotes it first.
Json SheetDriver::set(const std::string& page, const std::string& control, const std::string& value,
                      const std::string& extra) {
  return sheetRequest("set", ",\"page\":" + quoted(page) + ",\"control\":" + quoted(control) + ",\"value\":" + value +
                                 extra);
}

Json SheetDriver::press(const std::string& page, const std::string& control, const std::string& extra) {
  return sheetRequest("press", ",\"page\":" + quoted(page) + ",\"control\":" + quoted(control) + extra);
}

// Sends no answers, unlike the other requests of this class, which pass the OK answers by default.
Json SheetDriver::show(const std::string& page) { return sheetRequest("page", ",\"page\":" + quoted(page)); }
Json SheetDriver::apply(const std::string& extra) { return sheetRequest("apply", extra); }
Json SheetDriver::ok(const std::string& extra) { return sheetRequest("ok", extra); }
// The answers are fixed here; a test that has to answer a prompt differently on cancel cannot do
// so through this method.
Json SheetDriver::cancel() { return sheetRequest("cancel", kOkAnswers); }

std::vector<std::string> promptsOf(const Json& reply) {
  std::vector<std::string> out = promptTexts(reply);
  if (const Json* pending = reply.member("pending")) out.push_back(text(pending->member("text")));
  return out;
}

// The result points into reply, so the reply has to outlive it and must not be reassigned while it
// is used.
const Json* findControl(const Json& reply, const std::string& page, const std::string& name) {
  const Json* controls = nullptr;
  if (page.empty()) {
    const Json* form = reply.member("form");
    if (!form) {
      // A form is looked for in the value itself first, then under pending. That lets the same
      // call read one entry of prompts, which carries its form directly, and a whole reply that
      // still waits for an answer.
      const Json* pending = reply.member("pending");
      form = pending ? pending->member("form") : nullptr;
    }
    controls = form ? form->member("controls") : nullptr;
  } else {
    const Json* sheet = reply.member("sheet");
    const Json* pages = sheet ? sheet->member("pages") : nullptr;
    // The loop runs on after a match, so with two pages of one title the last one counts. Among
    // the controls below, the first match is returned.
    if (pages)
      for (const auto& one : pages->items)
        if (text(one.member("title")) == page) controls = one.member("controls");
  }
  if (!controls) return nullptr;
  for (const auto& control : controls->items)
    if (text(control.member("name")) == name) return &control;
  return nullptr;
}

// A missing control gives "" just like an empty one, so comparing with "" does not prove that the
// control is there; findControl does.
std::string valueOf(const Json& reply, const std::string& page, const std::string& name) {
  const Json* control = findControl(reply, page, name);
  return control ? text(control->member("value")) : "";
}

// False also when the control or its "enabled" member is missing, so only a true result shows that
// the control exists.
bool enabledOf(const Json& reply, const std::string& page, const std::string& name) {
  const Json* control = findControl(reply, page, name);
  const Json* enabled = control ? control->member("enabled") : nullptr;
  return enabled && enabled->boolean;
}

bool visibleOf(const Json& reply, const std::string& page, const std::string& name) {
  const Json* control = findControl(reply, page, name);
  const Json* visible = control ? control->member("visible") : nullptr;
  return visible && visible->boolean;
}

std::string labelOf(const Json& reply, const std::string& page, const std::string& name) {
  const Json* control = findControl(reply, page, name);
  return control ? text(control->member("label")) : "";
}

std::vector<std::string> itemsOf(const Json& reply, const std::string& page, const std::string& name) {
  std::vector<std::string> out;
  const Json* control = findControl(reply, page, name);
  const Json* items = control ? control->member("items") : nullptr;
  if (items)
    for (const auto& item : items->items) out.push_back(text(&item));
  return out;
}

std::vector<std::string> tabTitles(const Json& reply) {
  std::vector<std::string> out;
  for (const auto& page : at(reply, "sheet.pages").items) out.push_back(text(page.member("title")));
  return out;
}

// A page without a "changed" member counts as unchanged. The titles come in tab order of the
// reply.
std::vector<std::string> changedPages(const Json& reply) {
  std::vector<std::string> out;
  for (const auto& page : at(reply, "sheet.pages").items) {
    const Json* changed = page.member("changed");
    if (changed && changed->boolean) out.push_back(text(page.member("title")));
  }
  return out;
}

// The names select the record and the remaining properties are filled before the call, as the
// object is both input and output.
MailboxState mailboxRecord(const std::string& postoffice, const std::string& mailbox, const std::string& host) {
  BoundObject box("ZVAOPO.Mailbox", host);
  box.setText("Postoffice", postoffice);
  box.setText("Mailbox", mailbox);
  box.setText("RedirectAddress", "");
  for (const char* n : {"Limit", "RedirectStatus", "Status", "Size"}) box.setNumber(n, -1);
  MailboxState state;
  // Any result but 1 returns the untouched defaults, found false and numbers of -9. That keeps a
  // missing mailbox apart from a limit of -1, which is the stored value for unlimited.
  if (box.call("GetMailbox") != 1) return state;
  state.found = true;
  state.status = box.number("Status");
  state.limit = box.number("Limit");
  state.redirectStatus = box.number("RedirectStatus");
  state.redirectAddress = box.text("RedirectAddress");
  return state;
}

// The user name alone selects the login; the account stays empty.
LoginState loginRecord(const std::string& userName, const std::string& host) {
  BoundObject login("ZVAOAU.Login", host);
  for (const char* n : {"Account", "Password", "Rights", "Description"}) login.setText(n, "");
  login.setNumber("Status", -1);
  login.setText("UserName", userName);
  LoginState state;
  // Here only 0 means failure, whereas GetMailbox has to return exactly 1.
  if (login.call("GetLogin") == 0) return state;
  state.found = true;
  state.status = login.number("Status");
  state.password = login.text("Password");
  state.rights = login.text("Rights");
  return state;
}

// Makes an enabled login with the rights "USER". The result of AddLogin is not passed on, so a
// test that depends on the login should read it back with loginRecord.
void addLogin(const std::string& postoffice, const std::string& userName, const std::string& password,
              const std::string& host) {
  BoundObject login("ZVAOAU.Login", host);
  login.setText("Account", postoffice);
  login.setText("Description", "");
  login.setText("Password", password);
  login.setText("Rights", "USER");
  login.setNumber("Status", 1);
  login.setText("UserName", userName);
  login.call("AddLogin");
}

std::string mailboxOption(const std::string& postoffice, const std::string& mailbox, const std::string& name,
                          const std::string& host) {
  BoundObject option = zv::console::boundOption(host);
  option.setNumber("Scope", 2);
  // The mailbox is named by both parts, for example "company/postmaster".
  option.setText("Query", postoffice + "/" + mailbox);
  option.setText("ValueName", name);
  // Value is emptied before the call and the call's result is not looked at, so the function
  // returns whatever GetOption leaves in it.
  option.setText("Value", "");
  option.call("GetOption");
  return option.text("Value");
}

std::vector<std::string> mappedSources(const std::string& destination, const std::string& host) {
  std::vector<std::string> out;
  BoundObject map("ZVAOAM.AddressMap", host);
  // The object's properties serve as filter and as result. Each find overwrites them, so the
  // filter is set again before the next one; otherwise the source just found would narrow the
  // search to itself.
  auto filter = [&] {
    map.setText("Account", "");
    map.setText("DestinationAddress", destination);
    map.setText("Scope", "");
    map.setText("SourceAddress", "");
    map.setNumber("Status", -1);
  };
  filter();
  // Goes on while a call returns 1. With two mappings there are three calls: the first and second
  // find one each, and the third ends the loop.
  for (int32_t found = map.call("FindFirstAddressMap"); found == 1; found = map.call("FindNextAddressMap")) {
    out.push_back(map.text("SourceAddress"));
    filter();
  }
  return out;
}

}  // namespace treetest
