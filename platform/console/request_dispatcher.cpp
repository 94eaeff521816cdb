// The requests of the console protocol.
#include "platform/console/request_dispatcher.h"

#include <limits>

#include <map>

#include "platform/console/errors.h"
#include "platform/console/model_json.h"
#include "platform/console/user_input.h"

namespace zv::console {
namespace {

using Work = ConsoleHost::Work;

// A waiting prompt that its cancel choice does not close is given up here.
constexpr int kMaxCancels = 100;

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Refuses only an absent member. An explicit null passes and is left to the caller's check of the
// kind. The reference points into the request, which has to outlive it.
const Json& required(const Json& request, const char* name) {
  const Json* value = request.member(name);
  if (!value) throw RequestError(std::string("the request has no ") + quoted(name));
  return *value;
}

std::string textOf(const Json& request, const char* name) {
  const Json& value = required(request, name);
  if (value.kind != Json::Kind::String) throw RequestError(quoted(name) + " is a text");
  return value.text;
}

// The range is checked on the wide value before the cast, so 3000000000 is refused and not wrapped
// where int has 32 bits.
int intOf(const Json& request, const char* name) {
  const Json& value = required(request, name);
  if (value.kind != Json::Kind::Number || !value.isInteger || value.integer < std::numeric_limits<int>::min() ||
      value.integer > std::numeric_limits<int>::max())
    throw RequestError(quoted(name) + " is a whole number");
  return static_cast<int>(value.integer);
}

std::vector<std::string> pathOf(const Json& request) {
  const Json& value = required(request, "path");
  if (value.kind != Json::Kind::Array) throw RequestError("\"path\" is a list of display names");
  std::vector<std::string> out;
  for (const auto& item : value.items) {
    if (item.kind != Json::Kind::String) throw RequestError("\"path\" is a list of display names");
    out.push_back(item.text);
  }
  return out;
}

// Absent, null and empty rows all give an empty list, which selectionOf takes to mean the node
// itself. The text "abc" becomes {"abc", 0}, and {"index": 3} becomes {"#3", 3}.
std::vector<Console::RowRef> rowsOf(const Json& request) {
  std::vector<Console::RowRef> out;
  const Json* value = request.member("rows");
  if (!value || value->kind == Json::Kind::Null) return out;
  if (value->kind != Json::Kind::Array) throw RequestError("\"rows\" is a list of rows");
  for (const auto& row : value->items) {
    if (row.kind == Json::Kind::String) {
      out.push_back({row.text, 0});
    } else if (const Json* index = row.member("index"); index && index->kind == Json::Kind::Number && index->integer > 0) {
      out.push_back({"#" + std::to_string(index->integer), static_cast<int>(index->integer)});
    } else {
      throw RequestError("a row is an item key, the text of its first column, or {\"index\": n}");
    }
  }
  return out;
}

// Stricter than rowsOf: the member must be there and each row must be a text, so {"index": 3} is
// refused here. An empty list is accepted.
std::vector<std::string> rowKeysOf(const Json& request) {
  std::vector<std::string> out;
  const Json& value = required(request, "rows");
  if (value.kind != Json::Kind::Array) throw RequestError("\"rows\" is a list of rows");
  for (const auto& row : value.items) {
    if (row.kind != Json::Kind::String) throw RequestError("a row of a control is its key or the text of its first column");
    out.push_back(row.text);
  }
  return out;
}

// Resolves the node first, then selects either the node or its rows. Making the selection is a
// console action, so callers read their other required members before calling this.
Selection selectionOf(Console& console, const Json& request) {
  ScopeItem& node = console.Resolve(pathOf(request));
  auto rows = rowsOf(request);
  return rows.empty() ? console.SelectNode(node) : console.SelectRows(node, rows);
}

PropertySheet& sheetOf(Console& console, const Json& request) {
  int id = intOf(request, "sheet");
  PropertySheet* sheet = console.sheet(id);
  if (!sheet) throw RequestError("no open sheet " + std::to_string(id));
  return *sheet;
}

// Without a page, or with null, the request means the page now active. That is -1 until a page is
// first shown, which is refused here because callers use the result as an index into tabs().
int pageOf(PropertySheet& sheet, const Json& request) {
  const Json* page = request.member("page");
  if (!page || page->kind == Json::Kind::Null) {
    if (sheet.activePage() < 0) throw RequestError("the sheet shows no page");
    return sheet.activePage();
  }
  if (page->kind != Json::Kind::String) throw RequestError("\"page\" is a tab title");
  int index = sheet.findPage(page->text);
  if (index < 0) throw RequestError("the sheet " + quoted(sheet.title()) + " has no page " + quoted(page->text));
  return index;
}

// The text in where is used for the error message alone and has no part in the lookup.
Control& controlOf(ControlSurface& surface, const Json& request, const std::string& where) {
  std::string name = textOf(request, "control");
  Control* control = surface.findControl(name);
  if (!control) throw RequestError(where + " has no control " + quoted(name));
  return *control;
}

Json sheetBody(PropertySheet& sheet) { return Json::object({{"sheet", sheetJson(sheet)}}); }

// The page a sheet request acts on, shown (and so initialised) first as a
// click on its tab would.
PropertyPage& shownPage(PropertySheet& sheet, const Json& request) {
  // The title is resolved before ShowPage, so an unknown page leaves the active one as it was.
  // Afterwards activePage() equals index, which sheetControlWork relies on for its message.
  int index = pageOf(sheet, request);
  sheet.ShowPage(index);
  return *sheet.tabs()[static_cast<size_t>(index)].page;
}

Verb verbOf(const Json& request) {
  std::string verb = textOf(request, "verb");
  if (verb == "delete") return Verb::Delete;
  if (verb == "refresh") return Verb::Refresh;
  if (verb == "properties") return Verb::Properties;
  throw RequestError("unknown verb " + quoted(verb) + " (delete, refresh, properties)");
}

// Gives a column number counted from 1: a match on the first column returns 1. A text is compared
// with key and header column by column, so the leftmost column that matches by either one wins. A
// number is passed on as given.
int columnOf(ResultView& view, const Json& column) {
  ListView& list = view.listView();
  if (column.kind == Json::Kind::Number && column.isInteger) return static_cast<int>(column.integer);
  if (column.kind == Json::Kind::String) {
    for (size_t i = 0; i < list.columns.size(); ++i)
      if (list.columns[i].key == column.text || list.columns[i].text == column.text) return static_cast<int>(i) + 1;
    throw RequestError("the list has no column " + quoted(column.text));
  }
  throw RequestError("a sort column is a column key, its header or its number");
}

Json selectWork(Console& console, const Json& request) {
  ScopeItem& node = console.Resolve(pathOf(request));
  // Select comes before the view is read, so the view is the one the node has after its selection
  // handlers have run.
  console.Select(node);
  ResultView* view = node.resultView();
  if (!view) throw RequestError(quoted(node.displayName) + " shows no result view");
  // Taken before the sort. The reply is built from this handle, and the node is not asked again.
  auto keep = node.resultViewRef();
  if (const Json* sort = request.member("sort"); sort && sort->kind != Json::Kind::Null) {
    if (!view->hasList()) throw RequestError(quoted(node.displayName) + " shows no list to sort");
    // Anything but a true boolean here, including a missing member, sorts ascending.
    const Json* descending = sort->member("descending");
    console.Sort(*view, columnOf(*view, required(*sort, "column")),
                 descending && descending->kind == Json::Kind::Boolean && descending->boolean);
  }
  // Rows count from 1, and -1 is passed on when no count is given. Unlike sort, an explicit null
  // for first or count is refused, because intOf sees a member that is no number.
  int first = request.member("first") ? intOf(request, "first") : 1;
  int count = request.member("count") ? intOf(request, "count") : -1;
  return Json::object({{"view", viewJson(console, *keep, first, count)}});
}

// Serves set, press and activate on a sheet. The page is shown before its control is looked up, so
// a page not yet initialised runs Initialize first. A press with a column is a click on that
// column's header. The sheet is written to JSON last, so the reply holds what the handlers
// changed.
Json sheetControlWork(Console& console, const Json& request, const std::string& what) {
  PropertySheet& sheet = sheetOf(console, request);
  PropertyPage& page = shownPage(sheet, request);
  Control& control = controlOf(page, request, "the page " + quoted(sheet.tabs()[static_cast<size_t>(sheet.activePage())].title));
  const std::string as = textOf(request, "control");
  if (what == "set") userSet(console, control, required(request, "value"), as);
  else if (what == "press" && request.member("column")) userColumnClick(console, control, *request.member("column"));
  else if (what == "press") userPress(console, control, as);
  else userActivate(console, control, rowKeysOf(request));
  return sheetBody(sheet);
}

// Maps each "do" to its work, built on the first call and shared by all dispatchers. The entry
// "answer" is absent because handle deals with it before looking here. Works report a bad request
// by throwing RequestError.
const std::map<std::string, std::function<Json(Console&, const Json&)>, std::less<>>& works() {
  static const std::map<std::string, std::function<Json(Console&, const Json&)>, std::less<>> table = {
      {"tree", [](Console& console, const Json&) { return Json::object({{"nodes", Json::array({treeJson(console.root())})}}); }},
      {"expand",
       [](Console& console, const Json& request) {
         ScopeItem& node = console.Resolve(pathOf(request));
         // Expanded before the children are read, so nodes added by the expand handlers are in the
         // reply.
         console.Expand(node);
         Json children = Json::array();
         for (const auto& child : node.children()) children.items.push_back(nodeSummaryJson(*child));
         return Json::object({{"children", std::move(children)}});
       }},
      {"node", [](Console& console, const Json& request) { return nodeJson(console.Resolve(pathOf(request))); }},
      {"select", selectWork},
      {"menu",
       [](Console& console, const Json& request) {
         Selection selection = selectionOf(console, request);
         return Json::object({{"items", menuJson(console.BuildMenu(selection))}});
       }},
      {"click",
       [](Console& console, const Json& request) {
         // Read before the selection is made, so a request without an item is refused before
         // anything is selected.
         std::string item = textOf(request, "item");
         Selection selection = selectionOf(console, request);
         console.ClickMenuItem(selection, item);
         return Json::object();
       }},
      {"task",
       [](Console& console, const Json& request) {
         std::string task = textOf(request, "task");
         console.ClickTask(console.Resolve(pathOf(request)), task);
         return Json::object();
       }},
      {"activate",
       [](Console& console, const Json& request) {
         // A request naming the waiting form has been turned into an answer by handle before a
         // work runs. One that still names a form here therefore names one that is not waiting.
         if (request.member("form")) throw RequestError("no form " + zv::writeJson(*request.member("form")) + " waits for input");
         if (request.member("sheet")) return sheetControlWork(console, request, "activate");
         ScopeItem& node = console.Resolve(pathOf(request));
         auto rows = rowsOf(request);
         // Without rows there is nothing to double-click, and the node itself is not taken in
         // their place as selectionOf would do.
         if (rows.empty()) throw RequestError("activate takes the rows to double-click");
         Selection selection = console.SelectRows(node, rows);
         console.Activate(selection);
         return Json::object();
       }},
      {"verb",
       [](Console& console, const Json& request) {
         // An unknown verb is refused before the selection changes.
         Verb verb = verbOf(request);
         Selection selection = selectionOf(console, request);
         PropertySheet* sheet = console.RunVerb(selection, verb);
         // The sheet goes into this body directly, so it is taken from the console here, before
         // handle's wrapper asks for an opened sheet.
         if (verb == Verb::Properties && sheet) console.takeOpenedSheet();
         return sheet ? sheetBody(*sheet) : Json::object();
       }},
      {"page",
       [](Console& console, const Json& request) {
         PropertySheet& sheet = sheetOf(console, request);
         // Without a page this shows the active page again, which changes nothing once that page
         // is initialised.
         sheet.ShowPage(pageOf(sheet, request));
         return sheetBody(sheet);
       }},
      {"set",
       [](Console& console, const Json& request) {
         if (request.member("form")) throw RequestError("no form " + zv::writeJson(*request.member("form")) + " waits for input");
         return sheetControlWork(console, request, "set");
       }},
      {"press",
       [](Console& console, const Json& request) {
         if (request.member("form")) throw RequestError("no form " + zv::writeJson(*request.member("form")) + " waits for input");
         return sheetControlWork(console, request, "press");
       }},
      {"apply",
       [](Console& console, const Json& request) {
         PropertySheet& sheet = sheetOf(console, request);
         // A page that refuses is no protocol error: applied is false while ok in the reply stays
         // true. The sheet JSON is made afterwards and so has the page that refused as the active
         // one.
         bool applied = sheet.Apply();
         return Json::object({{"applied", Json::fromBool(applied)}, {"open", Json::fromBool(sheet.isOpen())}, {"sheet", sheetJson(sheet)}});
       }},
      {"ok",
       [](Console& console, const Json& request) {
         PropertySheet& sheet = sheetOf(console, request);
         // The sheet can still be read after it closes, because closing clears its open flag and
         // runs the Close handlers but leaves its tabs in place.
         bool applied = sheet.Ok();
         return Json::object({{"applied", Json::fromBool(applied)}, {"open", Json::fromBool(sheet.isOpen())}, {"sheet", sheetJson(sheet)}});
       }},
      {"cancel",
       [](Console& console, const Json& request) {
         PropertySheet& sheet = sheetOf(console, request);
         // The result is not needed: open is false when the sheet closed and true when a page's
         // QueryCancel kept it. Nothing is applied either way.
         sheet.Cancel();
         return Json::object({{"applied", Json::fromBool(false)}, {"open", Json::fromBool(sheet.isOpen())}, {"sheet", sheetJson(sheet)}});
       }},
      {"host",
       [](Console& console, const Json& request) {
         std::string name = textOf(request, "name");
         SnapIn& primary = console.primary();
         console.call("ChangeHost", [&] { primary.ChangeHost(name); });
         // Read back after the handler, so the reply names the host now current, which need not be
         // the name asked for.
         return Json::object({{"host", textJson(primary.CurrentHost)}});
       }},
  };
  return table;
}

std::vector<Json> answersOf(const Json& request) {
  std::vector<Json> out;
  const Json* answers = request.member("answers");
  if (!answers || answers->kind == Json::Kind::Null) return out;
  if (answers->kind != Json::Kind::Array) throw RequestError("\"answers\" is a list");
  for (const auto& a : answers->items) out.push_back(a);
  return out;
}

// What a set, press or activate naming the waiting form hands it.
std::optional<Json> formAction(const Json& request, const Json& pending, const std::string& what) {
  const Json* form = request.member("form");
  if (!form) return std::nullopt;
  const Json* shown = pending.member("form");
  const Json* id = shown ? shown->member("id") : nullptr;
  if (!id || form->kind != Json::Kind::Number || form->integer != id->integer) return std::nullopt;
  std::string control = textOf(request, "control");
  if (what == "set")
    return Json::object({{"set", Json::object({{control, required(request, "value")}})}});
  if (what == "press") return Json::object({{"press", Json::fromText(control)}});
  Json rows = Json::array();
  for (const auto& key : rowKeysOf(request)) rows.items.push_back(Json::fromText(key));
  return Json::object({{"activate", Json::object({{"control", Json::fromText(control)}, {"rows", std::move(rows)}})}});
}

// Appends, so the prompts, faults and help of into stay ahead of those of from. Errors "a" and "b"
// become "a; b". The body and pending of from are left where they are.
void merge(ConsoleHost::Outcome& into, ConsoleHost::Outcome& from) {
  for (auto& p : from.prompts) into.prompts.push_back(std::move(p));
  for (auto& f : from.faults) into.faults.push_back(std::move(f));
  for (auto& h : from.help) into.help.push_back(std::move(h));
  if (!from.error.empty()) into.error = into.error.empty() ? from.error : into.error + "; " + from.error;
}

Json replyOf(ConsoleHost::Outcome&& prelude, ConsoleHost::Outcome&& outcome, bool formReply) {
  // From here prelude holds the prompts, faults, help and error of both, while the body and
  // pending are still read from outcome.
  merge(prelude, outcome);
  Json reply = Json::object();
  reply.members.emplace_back("ok", Json::fromBool(prelude.error.empty()));
  if (!prelude.error.empty()) reply.members.emplace_back("error", textJson(prelude.error));
  for (auto& member : outcome.body.members) reply.members.push_back(std::move(member));
  // The form is copied to the top level while pending is still whole. It has to come before the
  // move of pending below, since form points into it.
  if (formReply && outcome.pending)
    if (const Json* form = outcome.pending->member("form"); form && form->kind == Json::Kind::Object)
      reply.members.emplace_back("form", *form);
  Json prompts = Json::array();
  for (auto& p : prelude.prompts) prompts.items.push_back(std::move(p));
  // Present even when empty, whereas faults and help are left out when there are none.
  reply.members.emplace_back("prompts", std::move(prompts));
  if (outcome.pending) reply.members.emplace_back("pending", std::move(*outcome.pending));
  if (!prelude.faults.empty()) {
    Json faults = Json::array();
    for (auto& f : prelude.faults) faults.items.push_back(textJson(f));
    reply.members.emplace_back("faults", std::move(faults));
  }
  if (!prelude.help.empty()) {
    Json help = Json::array();
    for (auto& h : prelude.help) help.items.push_back(textJson(h));
    reply.members.emplace_back("help", std::move(help));
  }
  return reply;
}

// For requests turned down by handle itself. It has the same ok, error and prompts members as a
// reply from replyOf, so a front end can read both alike.
Json errorReply(const std::string& why) {
  return Json::object({{"ok", Json::fromBool(false)}, {"error", textJson(why)}, {"prompts", Json::array()}});
}

}  // namespace

bool RequestDispatcher::knownDo(const Json& request) {
  const Json* what = request.member("do");
  return what && what->kind == Json::Kind::String && (what->text == "answer" || works().count(what->text));
}

// Checks the request, settles a prompt that still waits, then runs the work. A malformed request
// or an unknown do is turned down before the waiting prompt is touched, so the prompt can still be
// answered.
Json RequestDispatcher::handle(const Json& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Holds nothing when there is no shared lock. Otherwise it is held until the reply is made. Each
  // request takes mutex_ first and this one second, and that order must stay the same to avoid a
  // deadlock.
  std::unique_lock<std::mutex> selection;
  if (hostSelection_) selection = std::unique_lock<std::mutex>(*hostSelection_);
  if (request.kind != Json::Kind::Object) return errorReply("a request is a JSON object");
  const Json* what = request.member("do");
  if (!what || what->kind != Json::Kind::String) return errorReply("the request names no \"do\"");
  const std::string& name = what->text;
  std::vector<Json> answers;
  try {
    answers = answersOf(request);
  } catch (const RequestError& e) {
    return errorReply(e.what());
  }

  if (name == "answer") {
    const Json* answer = request.member("answer");
    if (!answer) return errorReply("the request has no \"answer\"");
    if (!host_.waiting()) return errorReply("no prompt waits for an answer");
    // The answer may lead to a further form, so the reply is asked to put that form at its top
    // level.
    return replyOf({}, host_.answer(*answer, std::move(answers)), true);
  }
  auto work = works().find(name);
  if (work == works().end()) return errorReply("unknown do " + quoted(name));

  ConsoleHost::Outcome prelude;
  // One answer can let the handler go on to its next prompt, so this repeats until none waits. The
  // limit ends it for a handler that keeps asking. What the cancelled prompts produced collects in
  // prelude and leads the final reply.
  for (int i = 0; i < kMaxCancels && host_.waiting(); ++i) {
    Json pending = host_.waitingPrompt();
    if (name == "set" || name == "press" || name == "activate") {
      std::optional<Json> action;
      try {
        action = formAction(request, pending, name);
      } catch (const RequestError& e) {
        return errorReply(e.what());
      }
      // The request has become the answer to the form, so its own work is not run.
      if (action) return replyOf(std::move(prelude), host_.answer(std::move(*action), std::move(answers)), true);
    }
    ConsoleHost::Outcome cancelled = host_.answer(PromptUi::cancelChoice(pending));
    merge(prelude, cancelled);
  }
  // The new work is not started while the old one still waits. The reply carries the error
  // together with the prompts cancelled so far.
  if (host_.waiting()) {
    prelude.error = "the prompt waiting does not close on its cancel choice";
    return replyOf(std::move(prelude), {}, false);
  }
  // The work gets its own copies of the request and the function. It may stop at a prompt and go
  // on after this call has returned, when the caller's request may be gone.
  Json copy = request;
  auto fn = work->second;
  Work run = [copy, fn](Console& console) {
    Json body = fn(console, copy);
    // Taken even when the body already has a sheet, so that it does not turn up in the reply to a
    // later request. It is added just when the work did not report one itself.
    if (PropertySheet* sheet = console.takeOpenedSheet(); sheet && !body.member("sheet"))
      body.members.emplace_back("sheet", sheetJson(*sheet));
    if (std::string address = console.takeOpenedAddress(); !address.empty())
      body.members.emplace_back("address", textJson(address));
    return body;
  };
  return replyOf(std::move(prelude), host_.run(std::move(run), std::move(answers)), false);
}

}  // namespace zv::console
