// The fake console's replies.
#include "platform/console-web/tests/fake_console.h"

#include <algorithm>

namespace webtest {
namespace {

using Members = std::vector<std::pair<std::string, Json>>;

Json text(const std::string& s) { return Json::fromText(s); }

Json node(const std::string& name, const std::string& key, const std::string& type, std::vector<Json> children) {
  return Json::object({{"name", text(name)},
                       {"key", text(key)},
                       {"type", text(type)},
                       {"tag", text("")},
                       {"expanded", Json::fromBool(!children.empty())},
                       {"children", Json::array(std::move(children))}});
}

Json reply(Members body = {}, std::vector<Json> prompts = {}) {
  Members m{{"ok", Json::fromBool(true)}};
  for (auto& b : body) m.push_back(std::move(b));
  m.emplace_back("prompts", Json::array(std::move(prompts)));
  return Json::object(std::move(m));
}

Json failure(const std::string& why) {
  return Json::object({{"ok", Json::fromBool(false)}, {"error", text(why)}, {"prompts", Json::array()}});
}

bool isDisabled(const std::string& name) {
  const auto& list = fakeStore().disabled;
  return std::find(list.begin(), list.end(), name) != list.end();
}

std::string firstRow(const Json& request) {
  const Json* rows = request.member("rows");
  return rows && !rows->items.empty() ? rows->items.front().text : "";
}

std::vector<std::string> pathOf(const Json& request) {
  std::vector<std::string> out;
  if (const Json* p = request.member("path"))
    for (const auto& item : p->items) out.push_back(item.text);
  return out;
}

}  // namespace

FakeStore& fakeStore() {
  static FakeStore store;
  return store;
}

void resetFakeStore() {
  FakeStore& store = fakeStore();
  std::lock_guard<std::mutex> guard(store.lock);
  store.postoffices = {"Main", "company", "<img src=x onerror=alert(1)>"};
  store.disabled.clear();
  store.cancels = 0;
  store.requests.clear();
}

FakeConsole::FakeConsole() {
  std::lock_guard<std::mutex> guard(fakeStore().lock);
  ++fakeStore().handlersMade;
}

FakeConsole::~FakeConsole() {
  std::lock_guard<std::mutex> guard(fakeStore().lock);
  ++fakeStore().handlersEnded;
}

Json FakeConsole::answer(const Json& given) {
  Json record = *pending_;
  record.members.emplace_back("answer", given);
  pending_.reset();
  if (given.kind == Json::Kind::String && given.text == "yes") {
    auto& list = fakeStore().postoffices;
    list.erase(std::remove(list.begin(), list.end(), deleting_), list.end());
  }
  deleting_.clear();
  return reply({}, {std::move(record)});
}

Json FakeConsole::cancelPending() {
  std::lock_guard<std::mutex> guard(fakeStore().lock);
  if (!pending_) return reply();
  ++fakeStore().cancels;
  return answer(Json::fromText("no"));
}

Json FakeConsole::handle(const Json& request) {
  std::lock_guard<std::mutex> guard(fakeStore().lock);
  FakeStore& store = fakeStore();
  const Json* what = request.member("do");
  if (!what || what->kind != Json::Kind::String) return failure("the request names no \"do\"");
  store.requests.push_back(what->text);
  if (what->text == "answer") {
    if (!pending_) return failure("no prompt waits for an answer");
    const Json* given = request.member("answer");
    if (!given) return failure("the request has no \"answer\"");
    return answer(*given);
  }
  std::vector<Json> cancelled;
  if (pending_) {
    Json r = answer(Json::fromText("no"));
    cancelled = r.member("prompts")->items;
  }
  std::vector<std::string> path = pathOf(request);
  if (what->text == "tree") {
    std::vector<Json> offices;
    for (const auto& name : store.postoffices) offices.push_back(node(name, name, "PostOffice", {}));
    Json postOffices = node("Post Offices", "PO", "PostOffices", std::move(offices));
    Json report = node("Report", "RPT", "Report", {});
    return reply({{"nodes", Json::array({node("Zelvane Management", "ROOT", "Machine", {postOffices, report})})}},
                 cancelled);
  }
  if (what->text == "select") {
    if (path.size() == 2 && path[1] == "Post Offices") {
      std::vector<Json> rows;
      for (const auto& name : store.postoffices)
        rows.push_back(Json::object({{"key", text(name)},
                                     {"tag", text("")},
                                     {"cells", Json::array({text(name), text(isDisabled(name) ? "Disabled" : "Enabled")})}}));
      Json columns = Json::array({Json::object({{"key", text("name")}, {"text", text("Name")}}),
                                  Json::object({{"key", text("status")}, {"text", text("Status")}})});
      int count = static_cast<int>(rows.size());
      Json view = Json::object({{"kind", text("list")},
                                {"name", text("Post Offices")},
                                {"columns", std::move(columns)},
                                {"rows", Json::array(std::move(rows))},
                                {"count", Json::fromInteger(count)},
                                {"first", Json::fromInteger(1)},
                                {"virtual", Json::fromBool(false)},
                                {"multiSelect", Json::fromBool(true)},
                                {"status", text(std::to_string(count) + " postoffices")}});
      return reply({{"view", std::move(view)}}, cancelled);
    }
    if (path.size() == 2 && path[1] == "Report") {
      Json view = Json::object({{"kind", text("url")},
                                {"file", text("report.htm")},
                                {"html", text("<html><body><h1>Diagnostic report</h1><script>parent.x=1</script></body></html>")},
                                {"status", text("")}});
      return reply({{"view", std::move(view)}}, cancelled);
    }
    if (path.size() == 1) {
      Json tasks = Json::array({Json::object({{"key", text("newpo")},
                                              {"text", text("Create a new postoffice")},
                                              {"help", text("Adds a postoffice")}})});
      return reply({{"view", Json::object({{"kind", text("taskpad")}, {"tasks", std::move(tasks)}, {"status", text("")}})}},
                   cancelled);
    }
    return failure("no node at that path");
  }
  if (what->text == "menu") {
    std::string row = firstRow(request);
    bool off = !row.empty() && isDisabled(row);
    auto item = [](const char* name, const char* caption, const char* group, bool enabled) {
      return Json::object({{"name", Json::fromText(name)},
                           {"caption", Json::fromText(caption)},
                           {"group", Json::fromText(group)},
                           {"enabled", Json::fromBool(enabled)},
                           {"checked", Json::fromBool(false)}});
    };
    std::vector<Json> items;
    if (!row.empty()) {
      items.push_back(item("mnuDisable", "&Disable", "task", !off));
      items.push_back(item("mnuEnable", "&Enable", "task", off));
    } else {
      items.push_back(item("mnuNewPostOffice", "&Post Office...", "new", true));
    }
    return reply({{"items", Json::array(std::move(items))}}, cancelled);
  }
  if (what->text == "click") {
    const Json* item = request.member("item");
    std::string row = firstRow(request);
    if (item && item->text == "mnuDisable" && !row.empty() && !isDisabled(row)) store.disabled.push_back(row);
    if (item && item->text == "mnuEnable")
      store.disabled.erase(std::remove(store.disabled.begin(), store.disabled.end(), row), store.disabled.end());
    return reply({}, cancelled);
  }
  if (what->text == "verb") {
    const Json* verb = request.member("verb");
    const Json* rows = request.member("rows");
    if (verb && verb->text == "delete" && rows && !rows->items.empty()) {
      deleting_ = rows->items.front().text;
      pending_ = Json::object({{"kind", text("message")},
                               {"title", text("Delete")},
                               {"text", text("Are you sure you wish to delete the postoffice " + deleting_ + "?")},
                               {"icon", text("question")},
                               {"buttons", text("yesno")},
                               {"form", Json::null()}});
      Json r = reply({}, cancelled);
      r.members.emplace_back("pending", *pending_);
      return r;
    }
    return reply({}, cancelled);
  }
  return reply({}, cancelled);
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
