// The fake console's replies.
#include "platform/console-web/tests/fake_console.h"

#include <algorithm>
#include <cstdio>

namespace webtest {
namespace {

using Members = std::vector<std::pair<std::string, Json>>;

// Answers console requests from canned data and a store that all FakeConsole objects share. A
// request enters at handle, which takes the store's lock, settles any waiting prompt, and passes
// the rest to work, or through it to sheetWork. A step that needs a user's decision calls ask,
// which parks a continuation in waiting_ and replies at once with the prompt as "pending". A later
// request, or cancelPending, resumes that continuation through answer, and it may ask again. The
// store's mutex is not recursive, so code reached from handle or cancelPending must use
// fakeStore() without locking.
constexpr int kSheetId = 3;
constexpr int kFormId = 7;

Json text(const std::string& s) { return Json::fromText(s); }
Json boolean(bool b) { return Json::fromBool(b); }
Json integer(int64_t n) { return Json::fromInteger(n); }

// The name doubles as the key, so sibling nodes need distinct names to be told apart by key.
Json node(const std::string& name, const std::string& type, std::vector<Json> children, bool expanded) {
  return Json::object({{"name", text(name)},
                       {"key", text(name)},
                       {"type", text(type)},
                       {"tag", text("")},
                       {"expanded", boolean(expanded)},
                       {"children", Json::array(std::move(children))}});
}

// Builds a success reply with "ok" first, then the body's members, then "prompts". The prompts
// array is there even when empty, and handle relies on that when it reads or extends it.
Json reply(Members body = {}, std::vector<Json> prompts = {}) {
  Members m{{"ok", boolean(true)}};
  for (auto& b : body) m.push_back(std::move(b));
  m.emplace_back("prompts", Json::array(std::move(prompts)));
  return Json::object(std::move(m));
}

// Carries an empty "prompts" like a success does, so handle can still put the records of cancelled
// prompts into a failed reply.
Json failure(const std::string& why) {
  return Json::object({{"ok", boolean(false)}, {"error", text(why)}, {"prompts", Json::array()}});
}

// The null "form" marks a plain message: ask copies a form into its reply only when this member is
// an object.
Json message(const std::string& title, const std::string& body, const char* icon, const char* buttons) {
  return Json::object({{"kind", text("message")},
                       {"title", text(title)},
                       {"text", text(body)},
                       {"icon", text(icon)},
                       {"buttons", text(buttons)},
                       {"form", Json::null()}});
}

// Builds a control from common defaults, which more can override or extend. The frame must hold at
// least four numbers, since they are read by index without a check.
Json control(const char* name, const char* kind, const std::string& label, const std::string& value,
             std::vector<int> frame, Members more = {}) {
  Members m{{"name", text(name)}, {"kind", text(kind)}, {"label", text(label)}, {"value", text(value)},
            {"enabled", boolean(true)}, {"visible", boolean(true)}, {"locked", boolean(false)},
            {"frame", Json::array({integer(frame[0]), integer(frame[1]), integer(frame[2]), integer(frame[3])})}};
  // A member of more that matches a default replaces its value in place, so no name appears twice.
  // For txtName, {"locked", true} overwrites the default false, while "default" on cmdOK matches
  // nothing and is appended.
  for (auto& x : more) {
    bool replaced = false;
    for (auto& existing : m)
      if (existing.first == x.first) {
        existing.second = x.second;
        replaced = true;
      }
    if (!replaced) m.push_back(std::move(x));
  }
  return Json::object(std::move(m));
}

// Gives null both for a missing member and for one that is not a string, so callers need one test.
// The pointer leads into the request and lasts no longer than it does.
const Json* memberText(const Json& request, const char* name) {
  const Json* value = request.member(name);
  return value && value->kind == Json::Kind::String ? value : nullptr;
}

bool isDisabled(const std::string& name) {
  const auto& list = fakeStore().disabled;
  return std::find(list.begin(), list.end(), name) != list.end();
}

// Gives the text of the first entry in "rows", or an empty string when there is none. Callers take
// the empty string to mean that no row is selected; further rows are ignored.
std::string firstRow(const Json& request) {
  const Json* rows = request.member("rows");
  return rows && !rows->items.empty() ? rows->items.front().text : "";
}

// A request without a "path" gives an empty vector, which matches none of the path tests in work.
std::vector<std::string> pathOf(const Json& request) {
  std::vector<std::string> out;
  if (const Json* p = request.member("path"))
    for (const auto& item : p->items) out.push_back(item.text);
  return out;
}

// A number sent as a string counts as absent: "3" for "sheet" gives the fallback, not 3.
int intMember(const Json& request, const char* name, int otherwise) {
  const Json* value = request.member(name);
  return value && value->kind == Json::Kind::Number ? static_cast<int>(value->integer) : otherwise;
}

// Pads to five digits, so the names sort as text in numeric order up to 10000: 7 gives mbx00007
// and 10000 gives mbx10000. An int prints in at most eleven characters, which with the prefix and
// the terminator fits the 16 bytes.
std::string mailboxName(int position) {
  char name[16];
  std::snprintf(name, sizeof name, "mbx%05d", position);
  return name;
}

// Built afresh from the store for each select, so an added, deleted or disabled postoffice shows
// at the next one. The row key is the postoffice's name, the same string that disabled and quotas
// are looked up by.
Json postOfficeList() {
  std::vector<Json> rows;
  for (const auto& name : fakeStore().postoffices)
    rows.push_back(Json::object({{"key", text(name)},
                                 {"tag", text("")},
                                 {"cells", Json::array({text(name), text(isDisabled(name) ? "Disabled" : "Enabled")})}}));
  Json columns = Json::array({Json::object({{"key", text("name")}, {"text", text("Name")}}),
                              Json::object({{"key", text("status")}, {"text", text("Status")}})});
  // Taken before the rows are moved into the reply below, after which rows.size() could no longer
  // be relied on.
  int count = static_cast<int>(rows.size());
  return Json::object({{"kind", text("list")},
                       {"name", text("Post Offices")},
                       {"columns", std::move(columns)},
                       {"rows", Json::array(std::move(rows))},
                       {"count", integer(count)},
                       {"first", integer(1)},
                       {"virtual", boolean(false)},
                       {"multiSelect", boolean(true)},
                       {"status", text(std::to_string(count) + " postoffices")}});
}

// Gives the window of mailboxes that starts at the 1-based position first. A negative count means
// through to the end, and a count of 0 gives no rows.
Json mailboxList(int first, int count) {
  // Logged before first is adjusted, so the store shows what the request asked for, not what was
  // served.
  fakeStore().fetches.emplace_back(first, count);
  if (first < 1) first = 1;
  // The end is inclusive and stops at the last mailbox. First 9990 with count 50 would end at
  // 10039, is cut to 10000, and gives 11 rows. A first past the end leaves the loop with nothing
  // to do.
  int last = count < 0 ? kFakeMailboxes : std::min(kFakeMailboxes, first + count - 1);
  std::vector<Json> rows;
  for (int i = first; i <= last; ++i)
    rows.push_back(Json::object({{"key", text("")},
                                 {"tag", text("")},
                                 {"cells", Json::array({text(mailboxName(i)), text(std::to_string(i * 3) + " KB")})}}));
  Json columns = Json::array({Json::object({{"key", text("name")}, {"text", text("Mailbox")}}),
                              Json::object({{"key", text("size")}, {"text", text("Size")}})});
  // "count" is the size of the whole list, not of the window, and "first" is the adjusted start.
  // The status text spells the total out, so it must be changed together with kFakeMailboxes.
  return Json::object({{"kind", text("list")},
                       {"name", text("Mailboxes")},
                       {"columns", std::move(columns)},
                       {"rows", Json::array(std::move(rows))},
                       {"count", integer(kFakeMailboxes)},
                       {"first", integer(first)},
                       {"virtual", boolean(true)},
                       {"multiSelect", boolean(false)},
                       {"status", text("10000 mailboxes")}});
}

}  // namespace

// One store for the whole process, made on first use. It is returned unlocked, so the caller must
// hold its lock while other threads may be using a handler.
FakeStore& fakeStore() {
  static FakeStore store;
  return store;
}

// Takes the lock itself, so it must not be called with the lock held. The handlersMade and
// handlersEnded counts are left alone and run on across resets; compare them with an earlier
// reading, not with zero.
void resetFakeStore() {
  FakeStore& store = fakeStore();
  std::lock_guard<std::mutex> guard(store.lock);
  store.postoffices = {"Main", "company", "<img src=x onerror=alert(1)>"};
  store.disabled.clear();
  store.quotas.clear();
  store.fetches.clear();
  store.cancels = 0;
  store.requests.clear();
}

FakeConsole::FakeConsole() {
  std::lock_guard<std::mutex> guard(fakeStore().lock);
  ++fakeStore().handlersMade;
}

// Locks the store, so a console must not be destroyed by a thread that already holds the lock.
FakeConsole::~FakeConsole() {
  std::lock_guard<std::mutex> guard(fakeStore().lock);
  ++fakeStore().handlersEnded;
}

// Parks the continuation and replies without waiting. The prompts argument holds records of
// prompts already answered, while the new one goes into "pending". There is one slot, so whatever
// was waiting before is replaced.
Json FakeConsole::ask(Json prompt, Continuation next, std::vector<Json> prompts) {
  // The prompt is copied here because it is needed again below, for the reply.
  waiting_ = Waiting{prompt, std::move(next)};
  Json r = reply({}, std::move(prompts));
  // A form is also put at the top level of the reply. This must come before the prompt is moved
  // into "pending", since form points into it.
  if (const Json* form = prompt.member("form"); form && form->kind == Json::Kind::Object)
    r.members.emplace_back("form", *form);
  r.members.emplace_back("pending", std::move(prompt));
  return r;
}

// The caller must have checked waiting_, which is dereferenced here without a test.
Json FakeConsole::answer(const Json& given) {
  // The continuation is moved out and the slot emptied before it runs, because it may call ask and
  // fill the slot again. Resetting afterwards would throw the new prompt away.
  Waiting waiting = std::move(*waiting_);
  waiting_.reset();
  return waiting.next(given);
}

// Declines the waiting prompt on the user's behalf and counts it; with nothing waiting it is a
// plain success. One call may not be enough to empty the slot: the empty-name warning is answered
// "ok" and brings the form back as a new prompt.
Json FakeConsole::cancelPending() {
  std::lock_guard<std::mutex> guard(fakeStore().lock);
  if (!waiting_) return reply();
  ++fakeStore().cancels;
  const Json* buttons = waiting_->prompt.member("buttons");
  // Picks an answer that the prompt's buttons offer: "no" for yesno, so a delete does not go
  // ahead, and "ok" for a lone OK button. Forms have empty buttons and get "cancel", which closes
  // them.
  std::string choice = buttons && buttons->text == "yesno" ? "no" : buttons && buttons->text == "ok" ? "ok" : "cancel";
  return answer(Json::fromText(choice));
}

// Shows the dialog with typed already in its text box. The dialog stays up by calling this again:
// a set of "Branch" stores it in formText_ and returns a new form holding it, and a later press of
// cmdOK adds "Branch" to the postoffices.
Json FakeConsole::newPostOfficeForm(std::string typed, std::vector<Json> prompts) {
  formText_ = std::move(typed);
  Json controls = Json::array({
      control("lblIntro", "label", "Zelvane requires post offices to deliver mail to and from.", "", {12, 12, 320, 32}),
      control("txtPostOffice", "text", "Post Office Name:", formText_, {160, 52, 160, 20}),
      control("cmdOK", "button", "OK", "", {160, 88, 76, 24}, {{"default", boolean(true)}}),
      control("cmdCancel", "button", "Cancel", "", {244, 88, 76, 24}, {{"cancel", boolean(true)}}),
  });
  Json form = Json::object({{"id", integer(kFormId)},
                            {"name", text("frmNewPostOffice")},
                            {"title", text("New Post Office")},
                            {"controls", std::move(controls)},
                            {"focus", text("txtPostOffice")}});
  Json prompt = Json::object({{"kind", text("form")},
                              {"title", text("New Post Office")},
                              {"text", text("")},
                              {"icon", text("")},
                              {"buttons", text("")},
                              {"form", std::move(form)}});
  return ask(std::move(prompt),
             [this, prompt](const Json& given) -> Json {
               Json record = prompt;
               record.members.emplace_back("answer", given);
               // A bare string also comes from cancelPending and from the cancelling loop in
               // handle, so those paths end the dialog without adding a postoffice.
               if (given.kind == Json::Kind::String) return reply({}, {record});  // the close box
               // Typed text is taken before the press is looked at, so an answer that carries both
               // is judged on the new text.
               if (const Json* set = given.member("set"))
                 for (const auto& [name, value] : set->members)
                   if (name == "txtPostOffice") formText_ = value.text;
               const Json* press = given.member("press");
               // An answer without a press only changed a field, so the form is asked again with
               // the text kept in formText_.
               if (!press) return newPostOfficeForm(formText_, {record});
               if (press->text == "cmdCancel") return reply({}, {record});
               // An empty name leads to a second prompt in place of the form. Once that is
               // answered, whatever the answer, the form returns.
               if (formText_.empty()) {
                 Json warning = message("Error", "You need to enter a post office name", "warning", "ok");
                 return ask(warning, [this, warning, record](const Json& ok) {
                   Json shown = warning;
                   shown.members.emplace_back("answer", ok);
                   return newPostOfficeForm(formText_, {record, shown});
                 }, {record});
               }
               fakeStore().postoffices.push_back(formText_);
               return reply({}, {record});
             },
             std::move(prompts));
}

// Renders sheet_ as it stands. The caller must make sure that a sheet exists, since it is
// dereferenced without a test.
Json FakeConsole::sheetJson() const {
  const Sheet& s = *sheet_;
  // Uses find because the method is const and operator[] would insert. A control that was never
  // set reads as empty.
  auto value = [&](const char* name) {
    auto it = s.values.find(name);
    return it == s.values.end() ? std::string() : it->second;
  };
  // The quota box is enabled by the tick alone. sheetWork applies the same condition when it
  // refuses a set of txtQuota, so the two must stay in step.
  bool limited = value("chkLimit") == "1";
  Json general = Json::array({
      control("txtName", "text", "Post Office:", s.postoffice, {120, 12, 180, 20}, {{"locked", boolean(true)}}),
      control("chkLimit", "check", "Mailboxes have a size limit", value("chkLimit"), {12, 44, 240, 20}),
      control("txtQuota", "text", "Quota (KB):", value("txtQuota"), {120, 72, 100, 20},
              {{"enabled", boolean(limited)}, {"keys", text("digits")}}),
      control("cboKind", "combo", "Kind:", value("cboKind"), {120, 100, 120, 20},
              {{"items", Json::array({text("Local"), text("Remote")})},
               {"selected", integer(value("cboKind") == "Remote" ? 1 : 0)}}),
  });
  // The Advanced page has no controls until it has been visited, and "initialised" in the result
  // below follows the same flag.
  Json advanced = s.advancedShown ? Json::array({
      control("chkHidden", "check", "Hide from the address book", value("chkHidden"), {12, 12, 240, 20}),
  }) : Json::array();
  // "active" falls back to General for a page name other than Advanced, so an unknown name in
  // "page" does not reach the reply.
  return Json::object(
      {{"id", integer(kSheetId)},
       {"title", text(s.postoffice + " Properties")},
       {"active", text(s.advancedShown && value("page") == "Advanced" ? "Advanced" : "General")},
       {"open", boolean(s.open)},
       {"pages", Json::array({Json::object({{"title", text("General")},
                                            {"initialised", boolean(true)},
                                            {"changed", boolean(s.changed)},
                                            {"controls", std::move(general)}}),
                              Json::object({{"title", text("Advanced")},
                                            {"initialised", boolean(s.advancedShown)},
                                            {"changed", boolean(false)},
                                            {"controls", std::move(advanced)}})})}});
}

// Handles requests on the open property sheet. Edits stay in the sheet's own values until apply or
// ok writes the quota to the store; cancel closes the sheet without writing.
Json FakeConsole::sheetWork(const std::string& what, const Json& request) {
  // A request without a "sheet" number reads as 0, which does not match kSheetId, and so is
  // refused like one for a closed sheet.
  if (!sheet_ || !sheet_->open || intMember(request, "sheet", 0) != kSheetId) return failure("no open sheet");
  Sheet& s = *sheet_;
  const Json* page = memberText(request, "page");
  // Once set, this stays set for the life of the sheet, so going back to General keeps the
  // Advanced controls in the reply.
  if (page && page->text == "Advanced") s.advancedShown = true;
  // The current page shares the map with the control values, so "page" cannot be used as a
  // control's name.
  if (page) s.values["page"] = page->text;
  if (what == "set") {
    const Json* name = memberText(request, "control");
    const Json* value = request.member("value");
    if (!name || !value) return failure("set takes a control and a value");
    // Order matters to the caller: chkLimit must be set to "1" before txtQuota is accepted.
    // Clearing the tick later leaves the typed quota in values.
    if (name->text == "txtQuota" && s.values["chkLimit"] != "1") return failure("the control \"txtQuota\" is disabled");
    s.values[name->text] = value->text;
    s.changed = true;
    return reply({{"sheet", sheetJson()}});
  }
  if (what == "apply" || what == "ok") {
    // Shared by the direct path and the one that waits for the warning. In the second it runs
    // during a later request, so it keeps its own copy of what and looks sheet_ up again.
    auto finish = [this, what](std::vector<Json> prompts) {
      Sheet& sheet = *sheet_;
      // After the warning the quota is still missing, so this is true and the reply says "applied"
      // false with the sheet still open, even for ok.
      bool refused = sheet.values["chkLimit"] == "1" && sheet.values["txtQuota"].empty();
      if (!refused) {
        // An empty string in quotas stands for no limit. With the tick set and "500" typed, "500"
        // is stored; with the tick cleared, "" is stored even if "500" is still in the box.
        fakeStore().quotas[sheet.postoffice] = sheet.values["chkLimit"] == "1" ? sheet.values["txtQuota"] : "";
        sheet.changed = false;
        if (what == "ok") sheet.open = false;
      }
      return reply({{"applied", boolean(!refused)}, {"open", boolean(sheet.open)}, {"sheet", sheetJson()}},
                   std::move(prompts));
    };
    if (s.values["chkLimit"] == "1" && s.values["txtQuota"].empty()) {
      Json warning = message("Error", "You must enter a quota in kilobytes.", "warning", "ok");
      // The answer is recorded but does not affect the outcome; the sheet stays unsaved whichever
      // button is reported.
      return ask(warning, [warning, finish](const Json& ok) {
        Json shown = warning;
        shown.members.emplace_back("answer", ok);
        return finish({shown});
      });
    }
    return finish({});
  }
  if (what == "cancel") {
    s.open = false;
    return reply({{"applied", boolean(false)}, {"open", boolean(false)}, {"sheet", sheetJson()}});
  }
  return reply({{"sheet", sheetJson()}});  // page
}

Json FakeConsole::handle(const Json& request) {
  // Held for the whole request, including the continuations it runs, so requests to different
  // consoles are served one at a time.
  std::lock_guard<std::mutex> guard(fakeStore().lock);
  const Json* what = memberText(request, "do");
  if (!what) return failure("the request names no \"do\"");
  // Logged before the request is carried out, so one that fails later is still in the list.
  fakeStore().requests.push_back(what->text);
  if (what->text == "answer") {
    if (!waiting_) return failure("no prompt waits for an answer");
    const Json* given = request.member("answer");
    if (!given) return failure("the request has no \"answer\"");
    return answer(*given);
  }
  // set and press naming the waiting form act on it, as the host does.
  if (waiting_ && (what->text == "set" || what->text == "press") && intMember(request, "form", 0) == kFormId) {
    const Json* name = memberText(request, "control");
    if (!name) return failure("no control");
    if (what->text == "set")
      return answer(Json::object({{"set", Json::object({{name->text, *request.member("value")}})}}));
    return answer(Json::object({{"press", Json::fromText(name->text)}}));
  }
  // Any other request abandons the waiting prompt first. Cancelling can raise another prompt: the
  // empty-name warning brings back the form, which takes a second pass to close. The limit of 10
  // keeps a prompt that returns each time from looping forever.
  std::vector<Json> cancelled;
  for (int i = 0; i < 10 && waiting_; ++i) {
    Json r = answer(Json::fromText("cancel"));
    for (auto& p : r.member("prompts")->items) cancelled.push_back(p);
  }
  Json out = work(what->text, request);
  if (!cancelled.empty()) {
    // The cancelled prompts go in front of those the request itself produced, which keeps them in
    // the order they were answered.
    for (auto& member : out.members)
      if (member.first == "prompts") member.second.items.insert(member.second.items.begin(), cancelled.begin(), cancelled.end());
  }
  return out;
}

// Carries out a request once no earlier prompt is in the way. The caller holds the store's lock.
Json FakeConsole::work(const std::string& what, const Json& request) {
  FakeStore& store = fakeStore();
  std::vector<std::string> path = pathOf(request);
  if (what == "tree") {
    std::vector<Json> offices;
    for (const auto& name : store.postoffices) offices.push_back(node(name, "PostOffice", {}, false));
    return reply({{"nodes", Json::array({node("Zelvane Management", "Machine",
                                              {node("Post Offices", "PostOffices", std::move(offices), true),
                                               node("Mailboxes", "Mailboxes", {}, true),
                                               node("Report", "Report", {}, true),
                                               node("Logs", "Logs", {}, true)},
                                              true)})}});
  }
  // The path's length and its second name decide the view; the root's own name is not compared.
  if (what == "select") {
    if (path.size() == 2 && path[1] == "Post Offices") return reply({{"view", postOfficeList()}});
    if (path.size() == 2 && path[1] == "Mailboxes")
      return reply({{"view", mailboxList(intMember(request, "first", 1), intMember(request, "count", -1))}});
    if (path.size() == 2 && path[1] == "Report") {
      Json view = Json::object(
          {{"kind", text("url")},
           {"file", text("report.htm")},
           {"html", text("<html><body><h1>Diagnostic report</h1><script>parent.x=1</script></body></html>")},
           {"status", text("")}});
      return reply({{"view", std::move(view)}});
    }
    // A fixed list with a single log, whose key is the file name that activate then shows as the
    // title if the row is sent back.
    if (path.size() == 2 && path[1] == "Logs") {
      Json rows = Json::array({Json::object({{"key", text("POC-Debug-20240101.log")},
                                             {"tag", text("")},
                                             {"cells", Json::array({text("POC-Debug-20240101.log"), text("2 KB")})}})});
      Json columns = Json::array({Json::object({{"key", text("name")}, {"text", text("Log")}}),
                                  Json::object({{"key", text("size")}, {"text", text("Size")}})});
      return reply({{"view", Json::object({{"kind", text("list")}, {"name", text("Logs")}, {"columns", std::move(columns)},
                                           {"rows", std::move(rows)}, {"count", integer(1)}, {"first", integer(1)},
                                           {"virtual", boolean(false)}, {"multiSelect", boolean(false)},
                                           {"status", text("")}})}});
    }
    if (path.size() == 1) {
      Json tasks = Json::array({Json::object({{"key", text("newpo")},
                                              {"text", text("Create a new postoffice")},
                                              {"help", text("Adds a postoffice")}})});
      return reply({{"view", Json::object({{"kind", text("taskpad")}, {"title", text("Zelvane Management")},
                                           {"tasks", std::move(tasks)}, {"status", text("")}})}});
    }
    // A single postoffice has no view of its own, and the third name is not checked against the
    // store.
    if (path.size() == 3 && path[1] == "Post Offices")
      return reply({{"view", Json::object({{"kind", text("none")}, {"status", text("")}})}});
    return failure("no node at that path");
  }
  // The view goes into "prompts" with a null answer and does not pass through ask, so nothing
  // waits and no reply to it is needed.
  if (what == "activate" && path.size() == 2 && path[1] == "Logs") {
    // The viewer's prompt: the file's text as the server read it.
    Json view = Json::object({{"kind", text("view")},
                              {"title", text(firstRow(request))},
                              {"text", text("12:00:01 <script>alert(1)</script> delivered\r\n12:00:02 done\r\n")},
                              {"icon", text("")},
                              {"buttons", text("")},
                              {"form", Json::null()},
                              {"file", text(firstRow(request))},
                              {"answer", Json::null()}});
    return reply({}, {std::move(view)});
  }
  if (what == "task") {
    const Json* task = memberText(request, "task");
    if (task && task->text == "newpo") return newPostOfficeForm("", {});
    return failure("no such task");
  }
  if (what == "menu") {
    std::string row = firstRow(request);
    // Exactly one of Disable and Enable is enabled for a row. If Main is in the disabled list,
    // Disable is greyed and Enable can be clicked.
    bool off = !row.empty() && isDisabled(row);
    auto item = [](const char* name, const char* caption, const char* group, bool enabled) {
      return Json::object({{"name", text(name)}, {"caption", text(caption)}, {"group", text(group)},
                           {"enabled", boolean(enabled)}, {"checked", boolean(false)}});
    };
    std::vector<Json> items;
    if (!row.empty()) {
      items.push_back(item("mnuDisable", "&Disable", "task", !off));
      items.push_back(item("mnuEnable", "&Enable", "task", off));
    } else {
      items.push_back(item("mnuNewPostOffice", "&Post Office...", "new", true));
    }
    return reply({{"items", Json::array(std::move(items))}});
  }
  if (what == "click") {
    const Json* item = memberText(request, "item");
    std::string row = firstRow(request);
    if (item && item->text == "mnuNewPostOffice") return newPostOfficeForm("", {});
    // The isDisabled test keeps each name in the list at most once, however often Disable is
    // clicked.
    if (item && item->text == "mnuDisable" && !row.empty() && !isDisabled(row)) store.disabled.push_back(row);
    if (item && item->text == "mnuEnable")
      store.disabled.erase(std::remove(store.disabled.begin(), store.disabled.end(), row), store.disabled.end());
    return reply();
  }
  if (what == "verb") {
    const Json* verb = memberText(request, "verb");
    std::string row = firstRow(request);
    if (verb && verb->text == "delete" && !row.empty()) {
      Json prompt = message("Delete", "Are you sure you wish to delete the postoffice " + row + "?", "question", "yesno");
      return ask(prompt, [prompt, row](const Json& given) {
        Json record = prompt;
        record.members.emplace_back("answer", given);
        // Anything but the string "yes" keeps the postoffice, which covers "no" from cancelPending
        // and "cancel" from handle.
        if (given.kind == Json::Kind::String && given.text == "yes") {
          auto& list = fakeStore().postoffices;
          list.erase(std::remove(list.begin(), list.end(), row), list.end());
        }
        return reply({}, {record});
      });
    }
    if (verb && verb->text == "properties" && !row.empty()) {
      // A fresh Sheet drops unsaved edits and the visited state of Advanced from an earlier one.
      sheet_ = Sheet{};
      sheet_->postoffice = row;
      // Indexing adds an empty entry for a postoffice without a quota, so opening its properties
      // alone makes it appear in quotas.
      const std::string& quota = store.quotas[row];
      sheet_->values["chkLimit"] = quota.empty() ? "0" : "1";
      sheet_->values["txtQuota"] = quota;
      sheet_->values["cboKind"] = "Local";
      return reply({{"sheet", sheetJson()}});
    }
    return reply();
  }
  if (what == "page" || what == "set" || what == "press" || what == "apply" || what == "ok" || what == "cancel")
    return sheetWork(what, request);
  // An unknown "do", and an activate outside Logs, count as success with nothing to report, not as
  // a failure.
  return reply();
}

Json request(const std::string& what, std::vector<std::pair<std::string, Json>> members) {
  std::vector<std::pair<std::string, Json>> m{{"do", Json::fromText(what)}};
  for (auto& member : members) m.push_back(std::move(member));
  return Json::object(std::move(m));
}

Json path(std::initializer_list<const char*> names) {
  Json out = Json::array();
  for (const char* n : names) out.items.push_back(Json::fromText(n));
  return out;
}

}  // namespace webtest
