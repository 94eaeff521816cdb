// One console session: its Console with every snap-in event running on the
// session's own UI thread, one at a time, and the prompts of its handlers
// answered from the requests of a front end. A front end hands work to the
// UI thread and gets it back when the work has ended or a prompt waits for
// an answer (the handler stays blocked inside its MsgBox or ShowModal call);
// answer() lets it go on. The host takes no lock per event: the UI thread
// serialises them.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/console/console_model.h"
#include "platform/console/prompt_ui.h"
#include "platform/json_text.h"

namespace zv::console {

class ConsoleHost {
 public:
  struct Options {
    std::string consoleGuid;                   // "" = the registered console
    std::unique_ptr<SnapInProvider> provider;  // null = the registry's (RegisteredSnapIns)
  };

  struct Outcome {
    bool finished = false;  // the work ended; else a prompt waits (pending)
    Json body = Json::object();
    std::vector<Json> prompts;
    std::optional<Json> pending;
    std::string error;  // the request could not be carried out
    std::vector<std::string> faults;
    std::vector<std::string> help;
  };

  // Runs on the UI thread; returns the reply members (an object). A
  // RequestError it throws becomes the outcome's error.
  using Work = std::function<Json(Console&)>;

  explicit ConsoleHost(Options options = {});
  // Answers what waits with its cancel choice, unloads the snap-ins and
  // stops the UI thread.
  ~ConsoleHost();
  ConsoleHost(const ConsoleHost&) = delete;
  ConsoleHost& operator=(const ConsoleHost&) = delete;

  // The console is loaded by the first work (its prompts go with it).
  Outcome run(Work work, std::vector<Json> answers = {});
  // Answers the waiting prompt; more answers the prompts that follow.
  Outcome answer(Json answer, std::vector<Json> more = {});
  bool waiting() const;
  Json waitingPrompt() const;
  // Runs fn on the UI thread, also while a prompt waits; prompts it raises
  // get their cancel choice.
  void inspect(const std::function<void(Console&)>& fn);

 private:
  class HostUi;
  struct Exchange {
    std::deque<Json> answers;
    Outcome outcome;
  };

  void uiLoop();
  void runWork(const Work& work);
  void collect(Outcome& outcome);
  Json awaitInput(const Json& prompt);
  void refuse(const std::string& why);
  int waitForProgram(pid_t pid);
  // Runs the jobs that come within ms (a form's timer waits so).
  void pumpFor(int ms);
  Outcome turn(std::unique_lock<std::mutex>& lock, Exchange& exchange);

  Options options_;
  std::unique_ptr<SnapInProvider> provider_;
  std::unique_ptr<HostUi> ui_;
  std::unique_ptr<Console> console_;

  mutable std::mutex mutex_;
  std::condition_variable uiWake_;
  std::condition_variable frontWake_;
  std::deque<std::function<void()>> jobs_;
  bool turnWithUi_ = false;
  bool stopping_ = false;  // handlers waiting for an answer are ended
  bool quit_ = false;      // the UI thread ends once its jobs are done
  Exchange* exchange_ = nullptr;
  std::optional<Json> input_;
  std::optional<Json> pending_;
  std::thread thread_;
};

}  // namespace zv::console
