// A request handler of the shape the console host gives, for the web
// console's tests: a tree of postoffices over a little shared store, a list
// view, a taskpad, a URL view, and a delete that asks Yes/No and waits for
// the answer as a real handler does.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/console-web/request_handler.h"

namespace webtest {

using zv::consoleweb::Json;

struct FakeStore {
  std::mutex lock;
  std::vector<std::string> postoffices;
  std::vector<std::string> disabled;  // postoffices whose Status reads Disabled
  int cancels = 0;        // prompts answered by cancelPending
  int handlersMade = 0;
  int handlersEnded = 0;
  std::vector<std::string> requests;  // the "do" of every request handled
};

FakeStore& fakeStore();
// Postoffices Main, company and one whose name holds markup.
void resetFakeStore();

class FakeConsole : public zv::consoleweb::RequestHandler {
 public:
  FakeConsole();
  ~FakeConsole() override;
  Json handle(const Json& request) override;
  Json cancelPending() override;

 private:
  Json answer(const Json& answer);
  std::optional<Json> pending_;
  std::string deleting_;
};

// A request as the page sends it.
Json request(const std::string& what, std::vector<std::pair<std::string, Json>> members = {});
Json path(std::initializer_list<const char*> names);

}  // namespace webtest
