// The session's UI thread and the hand-over of turns between it and the
// front end.
#include "platform/console/console_host.h"

#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <exception>

#include "platform/console/errors.h"
#include "platform/console/snapin_catalog.h"

namespace zv::console {
namespace {

// A handler that keeps asking once its session closes is stopped after this
// many cancel choices.
constexpr int kMaxClosingAnswers = 100;
// A program run by a handler is looked at this often.
constexpr auto kProgramPoll = std::chrono::milliseconds(100);

}  // namespace

// Forwards what a PromptUi needs from its session to the host. A handler that asks ends up in
// awaitInput() on the UI thread and stays there until an answer or the end of the session.
class ConsoleHost::HostUi : public PromptUi {
 public:
  explicit HostUi(ConsoleHost& host) : host_(host) {}

 protected:
  Json awaitAnswer(const Json& prompt) override { return host_.awaitInput(prompt); }
  void answerRefused(const Json&, const std::string& why) override { host_.refuse(why); }
  int waitForProgram(pid_t pid) override { return host_.waitForProgram(pid); }
  void pause(int ms) override { host_.pumpFor(ms); }

 private:
  ConsoleHost& host_;
};

ConsoleHost::ConsoleHost(Options options) : options_(std::move(options)) {
  provider_ = options_.provider ? std::move(options_.provider) : std::make_unique<RegisteredSnapIns>();
  // The Console is built on references to the ui and the provider, so both exist before it. The
  // thread starts last, because uiLoop() uses the members set up above.
  ui_ = std::make_unique<HostUi>(*this);
  console_ = std::make_unique<Console>(*ui_, *provider_);
  ui_->attach(console_.get());
  thread_ = std::thread([this] { uiLoop(); });
}

ConsoleHost::~ConsoleHost() {
  // Each answer() returns when the handler has ended or asks again, so this loop works through a
  // chain of prompts one cancel choice at a time.
  for (int i = 0; i < kMaxClosingAnswers && waiting(); ++i) answer(PromptUi::cancelChoice(waitingPrompt()));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A handler still asking is ended (SessionEnded) before the unload runs.
    if (pending_) stopping_ = true;
    uiWake_.notify_all();
  }
  // No exchange is open here, so a prompt raised by SnapIn_Unload gets its cancel choice from
  // awaitInput() and cannot block the shutdown.
  inspect([](Console& console) { console.Unload(); });
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set only after the unload has run, since stopping_ makes pumpFor() throw SessionEnded in any
    // handler that waits.
    stopping_ = true;
    quit_ = true;
    uiWake_.notify_all();
  }
  thread_.join();
  console_.reset();
}

void ConsoleHost::uiLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    uiWake_.wait(lock, [&] { return quit_ || !jobs_.empty(); });
    // The wait ends with an empty queue only when quit_ is set, so jobs queued before the end
    // still run.
    if (jobs_.empty()) return;
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    // Jobs run without the mutex: they lock it themselves, and the front end needs it to queue
    // more.
    lock.unlock();
    job();
    lock.lock();
  }
}

// Both callers hold mutex_. The take calls empty their sources, so a later part of the same work
// reports only what is new.
void ConsoleHost::collect(Outcome& outcome) {
  for (auto& p : ui_->takePrompts()) outcome.prompts.push_back(std::move(p));
  for (auto& f : console_->takeFaults()) outcome.faults.push_back(std::move(f));
  for (auto& h : ui_->takeHelpTopics()) outcome.help.push_back(std::move(h));
}

void ConsoleHost::runWork(const Work& work) {
  Json body = Json::object();
  std::string error;
  try {
    if (!console_->loaded()) console_->Load(options_.consoleGuid);
    body = work(*console_);
    console_->runPosted();
  } catch (const RequestError& e) {
    // Property changes posted before the refusal still run. An error of theirs is swallowed, so
    // that the refusal is what the front end reads.
    error = e.what();
    try {
      console_->runPosted();
    } catch (...) {
    }
  } catch (const SessionEnded&) {
    error = "the session ended";
  } catch (const std::exception& e) {
    error = e.what();
  }
  console_->pruneSheets();
  std::lock_guard<std::mutex> lock(mutex_);
  // There is no exchange when the destructor ended the handler: turn() cleared it when the prompt
  // was handed over. The leftovers are then discarded.
  if (exchange_) {
    Outcome& outcome = exchange_->outcome;
    collect(outcome);
    outcome.finished = true;
    for (auto& member : body.members) outcome.body.members.push_back(std::move(member));
    // refuse() may have left an error already; both are kept, joined as "first; second".
    if (!error.empty()) outcome.error = outcome.error.empty() ? error : outcome.error + "; " + error;
  } else {
    ui_->takePrompts();
    console_->takeFaults();
    ui_->takeHelpTopics();
  }
  if (turnWithUi_) {
    turnWithUi_ = false;
    frontWake_.notify_all();
  }
}

Json ConsoleHost::awaitInput(const Json& prompt) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Outside a turn (inspecting, unloading) nobody can answer.
  if (!exchange_) return PromptUi::cancelChoice(prompt);
  // Answers sent along with the request are used up without giving the turn back. With two answers
  // and three prompts, only the third prompt reaches the front end.
  if (!exchange_->answers.empty()) {
    Json answer = std::move(exchange_->answers.front());
    exchange_->answers.pop_front();
    return answer;
  }
  if (stopping_) throw SessionEnded();
  collect(exchange_->outcome);
  exchange_->outcome.pending = prompt;
  pending_ = prompt;
  input_.reset();
  // Giving the turn back lets turn() return with finished still false. It clears exchange_, and
  // the next answer() installs its own.
  turnWithUi_ = false;
  frontWake_.notify_all();
  for (;;) {
    uiWake_.wait(lock, [&] { return input_.has_value() || stopping_ || !jobs_.empty(); });
    // The order of the checks matters: an answer wins over stopping, and stopping wins over jobs,
    // so an unload queued at closing waits until this handler has unwound.
    if (input_) {
      Json answer = std::move(*input_);
      input_.reset();
      pending_.reset();
      return answer;
    }
    if (stopping_) {
      pending_.reset();
      throw SessionEnded();
    }
    // The job runs on top of the blocked handler's stack, which is how inspect() works while a
    // prompt waits.
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
}

void ConsoleHost::refuse(const std::string& why) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!exchange_) return;
  Outcome& outcome = exchange_->outcome;
  outcome.error = outcome.error.empty() ? why : outcome.error + "; " + why;
  // The answers after a refused one were meant for other prompts.
  exchange_->answers.clear();
}

int ConsoleHost::waitForProgram(pid_t pid) {
  for (;;) {
    int status = 0;
    pid_t done = waitpid(pid, &status, WNOHANG);
    // The exit code, or 128 plus the signal for a killed program: signal 9 gives 137. A result of
    // 0 from waitpid means it still runs.
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (done < 0 && errno != EINTR) return -1;
    pumpFor(static_cast<int>(kProgramPoll.count()));
  }
}

void ConsoleHost::pumpFor(int ms) {
  // The deadline is fixed once, so jobs do not extend the pause, though a long job can overrun it.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (stopping_) throw SessionEnded();
    if (!uiWake_.wait_until(lock, until, [&] { return !jobs_.empty() || stopping_; })) return;
    if (stopping_) continue;
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
}

// Called with the lock held and exchange_ pointing at the caller's local. The pointer is cleared
// under the same lock before that local goes away.
ConsoleHost::Outcome ConsoleHost::turn(std::unique_lock<std::mutex>& lock, Exchange& exchange) {
  turnWithUi_ = true;
  uiWake_.notify_all();
  frontWake_.wait(lock, [&] { return !turnWithUi_; });
  exchange_ = nullptr;
  return std::move(exchange.outcome);
}

ConsoleHost::Outcome ConsoleHost::run(Work work, std::vector<Json> answers) {
  std::unique_lock<std::mutex> lock(mutex_);
  Exchange exchange;
  if (pending_) {
    exchange.outcome.error = "a prompt waits for an answer";
    return std::move(exchange.outcome);
  }
  for (auto& a : answers) exchange.answers.push_back(std::move(a));
  exchange_ = &exchange;
  jobs_.push_back([this, work = std::move(work)] { runWork(work); });
  return turn(lock, exchange);
}

ConsoleHost::Outcome ConsoleHost::answer(Json answer, std::vector<Json> more) {
  std::unique_lock<std::mutex> lock(mutex_);
  Exchange exchange;
  if (!pending_) {
    exchange.outcome.error = "no prompt waits for an answer";
    return std::move(exchange.outcome);
  }
  for (auto& a : more) exchange.answers.push_back(std::move(a));
  exchange_ = &exchange;
  input_ = std::move(answer);
  return turn(lock, exchange);
}

bool ConsoleHost::waiting() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_.has_value();
}

Json ConsoleHost::waitingPrompt() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_ ? *pending_ : Json::null();
}

void ConsoleHost::inspect(const std::function<void(Console&)>& fn) {
  // Queuing from the UI thread itself would wait for a job that only this thread can run.
  if (std::this_thread::get_id() == thread_.get_id()) {
    fn(*console_);
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  bool done = false;
  std::exception_ptr failure;
  jobs_.push_back([&] {
    try {
      fn(*console_);
    } catch (...) {
      // The exception is carried to the caller; let out here, it would unwind uiLoop() or the
      // handler whose wait runs this job.
      failure = std::current_exception();
    }
    std::lock_guard<std::mutex> inner(mutex_);
    done = true;
    frontWake_.notify_all();
  });
  uiWake_.notify_all();
  frontWake_.wait(lock, [&] { return done; });
  if (failure) std::rethrow_exception(failure);
}

}  // namespace zv::console
