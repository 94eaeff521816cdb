// A request handler of the shape the console host gives, for the web
// console's tests: a tree of postoffices over a little shared store, a list
// with a context menu, a virtual list of 10,000 mailboxes, a taskpad, a URL
// view, a property sheet of two pages, a New Post Office dialog, and a
// delete that asks Yes/No and waits for the answer as a real handler does.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/console-web/request_handler.h"

namespace webtest {

using zv::consoleweb::Json;

struct FakeStore {
  std::mutex lock;
  std::vector<std::string> postoffices;
  std::vector<std::string> disabled;    // postoffices whose Status reads Disabled
  std::map<std::string, std::string> quotas;  // by postoffice, as typed
  std::vector<std::pair<int, int>> fetches;   // (first, count) of every select of the virtual list
  int cancels = 0;        // prompts answered by cancelPending
  int handlersMade = 0;
  int handlersEnded = 0;
  std::vector<std::string> requests;  // the "do" of every request handled
};

FakeStore& fakeStore();
// Postoffices Main, company and one whose name holds markup.
void resetFakeStore();
inline constexpr int kFakeMailboxes = 10000;

class FakeConsole : public zv::consoleweb::RequestHandler {
 public:
  FakeConsole();
  ~FakeConsole() override;
  Json handle(const Json& request) override;
  Json cancelPending() override;

 private:
  using Continuation = std::function<Json(const Json& answer)>;
  struct Waiting {
    Json prompt;
    Continuation next;
  };
  struct Sheet {
    std::string postoffice;
    std::map<std::string, std::string> values;  // control -> value
    bool advancedShown = false;
    bool changed = false;
    bool open = true;
  };

  Json work(const std::string& what, const Json& request);
  Json ask(Json prompt, Continuation next, std::vector<Json> prompts = {});
  Json answer(const Json& given);
  Json newPostOfficeForm(std::string typed, std::vector<Json> prompts);
  Json sheetJson() const;
  Json sheetWork(const std::string& what, const Json& request);

  std::optional<Waiting> waiting_;
  std::optional<Sheet> sheet_;
  std::string formText_;
};

// A request as the page sends it.
Json request(const std::string& what, std::vector<std::pair<std::string, Json>> members = {});
Json path(std::initializer_list<const char*> names);

}  // namespace webtest
