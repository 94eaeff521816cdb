// Sessions, the console-wide lock and abandoned prompts.
#include "platform/console-web/console_sessions.h"

#include <algorithm>

#include "platform/console-web/console_token.h"

namespace zv::consoleweb {
namespace {

// Frames of URL views a session keeps.
constexpr size_t kFramesKept = 8;
// A prompt whose cancel choice keeps raising prompts is given up after this.
constexpr int kMaxCancels = 100;

// Keeps the table of sessions, passes their requests to their handlers one at a time, and closes
// prompts that nobody answers. Two locks divide the work: consoleLock_ surrounds handler creation,
// use and destruction, which may take long, while lock_ guards the table and the bookkeeping for
// short moments. Where both are held, consoleLock_ is taken first; the reverse order could
// deadlock. A session's users count marks it as busy, which keeps open() from evicting it and the
// reaper from picking it. The reaper thread sleeps until the earliest prompt deadline and is woken
// when a reply leaves a prompt pending.
Json errorReply(const std::string& why) {
  return Json::object({{"ok", Json::fromBool(false)}, {"error", Json::fromText(why)}, {"prompts", Json::array()}});
}

bool isAnswer(const Json& request) {
  const Json* what = request.member("do");
  return what && what->kind == Json::Kind::String && what->text == "answer";
}

}  // namespace

// A missing "pending" member and a null one both mean that no prompt waits.
bool replyPending(const Json& reply) {
  const Json* pending = reply.member("pending");
  return pending && pending->kind != Json::Kind::Null;
}

// A limit of zero or less becomes 1, so there is room for a session. The thread starts in the
// body, after every member it uses has been constructed.
ConsoleSessions::ConsoleSessions(HandlerFactory factory, int maxSessions, std::chrono::milliseconds promptTimeout)
    : factory_(std::move(factory)),
      maxSessions_(static_cast<size_t>(std::max(1, maxSessions))),
      promptTimeout_(promptTimeout) {
  reaper_ = std::thread([this] { reaperLoop(); });
}

// The flag is set under lock_, so the reaper cannot miss it between its test and its wait. Joining
// comes before endAll so that no cancel is still under way when the handlers are destroyed.
ConsoleSessions::~ConsoleSessions() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
  }
  reaperWake_.notify_all();
  reaper_.join();
  endAll();
}

void ConsoleSessions::endSession(std::shared_ptr<Session> session) {
  if (!session) return;
  // Destroying the handler waits for the call in progress. A request that already holds the
  // session but has not reached its handler then finds it null and gets an error reply.
  std::lock_guard<std::mutex> console(consoleLock_);
  session->handler.reset();
}

void ConsoleSessions::endAll() {
  std::vector<std::shared_ptr<Session>> ending;
  {
    std::lock_guard<std::mutex> guard(lock_);
    for (auto& [id, session] : sessions_) ending.push_back(session);
    sessions_.clear();
  }
  // Handlers end only after lock_ is released: endSession waits for consoleLock_, whose holder in
  // run() may itself be waiting for lock_.
  for (auto& session : ending) endSession(session);
}

std::optional<ConsoleSessions::Opened> ConsoleSessions::open(std::string& why) {
  std::shared_ptr<Session> evicted;
  auto session = std::make_shared<Session>();
  session->id = randomSecret();
  session->csrf = randomSecret();
  session->lastUse = Clock::now();
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (sessions_.size() >= maxSessions_) {
      std::shared_ptr<Session> oldest;
      // Only sessions without users may be evicted. One that shows a prompt but runs no request is
      // a candidate too.
      for (auto& [id, s] : sessions_)
        if (s->users == 0 && (!oldest || s->lastUse < oldest->lastUse)) oldest = s;
      if (!oldest) {
        why = "Every session of this console is running a request; try again in a moment.";
        return std::nullopt;
      }
      sessions_.erase(oldest->id);
      evicted = std::move(oldest);
    }
  }
  // The evicted handler is gone before the new one is made, so a factory that fails afterwards
  // does not bring the old session back.
  endSession(std::move(evicted));
  try {
    std::lock_guard<std::mutex> console(consoleLock_);
    session->handler = factory_();
  } catch (const std::exception& e) {
    why = std::string("The console could not open a session: ") + e.what();
    return std::nullopt;
  }
  if (!session->handler) {
    why = "The console could not open a session.";
    return std::nullopt;
  }
  std::lock_guard<std::mutex> guard(lock_);
  // The session enters the table only once its handler exists, so no request can find a half-made
  // one.
  sessions_[session->id] = session;
  return Opened{session->id, session->csrf};
}

std::optional<std::string> ConsoleSessions::csrfOf(const std::string& id) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return std::nullopt;
  return it->second->csrf;
}

std::optional<Json> ConsoleSessions::run(const std::string& id, const Json& request) {
  std::shared_ptr<Session> session;
  {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return std::nullopt;
    session = it->second;
    // Counted before waiting for the console lock, so that a queued request already protects its
    // session from eviction.
    ++session->users;
  }
  Json reply;
  bool answerAfterAbandon = false;
  {
    // Under the console lock, so an answer that arrives while its prompt is
    // being given up on sees how that ended.
    std::lock_guard<std::mutex> console(consoleLock_);
    {
      std::lock_guard<std::mutex> guard(lock_);
      // True for an answer whose prompt the reaper has closed. Passing it on would hand the
      // handler an answer to a question it no longer asks. Any request clears the flag, so only
      // the first one after the closing is treated this way.
      answerAfterAbandon = session->abandoned && !session->pending && isAnswer(request);
      session->abandoned = false;
    }
    if (answerAfterAbandon) {
      reply = errorReply("The question waited too long without an answer and was closed with its cancel choice.");
    } else {
      try {
        reply = session->handler ? session->handler->handle(request) : errorReply("The console session has ended.");
      } catch (const std::exception& e) {
        reply = errorReply(std::string("The console failed on this request: ") + e.what());
      }
    }
  }
  bool pending = replyPending(reply);
  {
    std::lock_guard<std::mutex> guard(lock_);
    --session->users;
    session->lastUse = Clock::now();
    // A late answer never reached the handler, so the prompt state stays as it was. Otherwise the
    // time-out counts from this reply, and each new prompt gets the full time.
    if (!answerAfterAbandon) {
      session->pending = pending;
      session->pendingSince = session->lastUse;
    }
  }
  // The reaper may be sleeping without a deadline, or towards a later one, and must work out its
  // wait again.
  if (pending) reaperWake_.notify_all();
  return reply;
}

std::optional<int> ConsoleSessions::keepFrame(const std::string& id, std::string html) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return std::nullopt;
  Session& session = *it->second;
  // Numbers only grow, so the map's first entry is the oldest: storing frame 9 drops frame 1,
  // whose number is not used again.
  int number = session.nextFrame++;
  session.frames[number] = std::move(html);
  while (session.frames.size() > kFramesKept) session.frames.erase(session.frames.begin());
  return number;
}

std::optional<std::string> ConsoleSessions::frame(const std::string& id, int number) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return std::nullopt;
  auto frame = it->second->frames.find(number);
  if (frame == it->second->frames.end()) return std::nullopt;
  return frame->second;
}

size_t ConsoleSessions::count() {
  std::lock_guard<std::mutex> guard(lock_);
  return sessions_.size();
}

void ConsoleSessions::cancelAbandoned(const std::shared_ptr<Session>& session) {
  std::lock_guard<std::mutex> console(consoleLock_);
  // The cancel choice may itself raise another prompt, so cancelling repeats until none is
  // pending, the handler throws or the limit is reached.
  for (int i = 0; i < kMaxCancels && session->handler; ++i) {
    Json reply;
    try {
      reply = session->handler->cancelPending();
    } catch (const std::exception&) {
      break;
    }
    if (!replyPending(reply)) break;
  }
  std::lock_guard<std::mutex> guard(lock_);
  // Releases the use that reaperLoop counted when it picked this session.
  --session->users;
  session->pending = false;
  session->abandoned = true;
}

void ConsoleSessions::reaperLoop() {
  std::unique_lock<std::mutex> guard(lock_);
  while (!stopping_) {
    auto now = Clock::now();
    std::vector<std::shared_ptr<Session>> due;
    std::optional<Clock::time_point> next;
    for (auto& [id, session] : sessions_) {
      // A session in use is passed over; when its request ends with a prompt pending, run() wakes
      // the loop again.
      if (!session->pending || session->users > 0) continue;
      auto deadline = session->pendingSince + promptTimeout_;
      if (deadline <= now) {
        ++session->users;
        due.push_back(session);
      } else if (!next || deadline < *next) {
        next = deadline;
      }
    }
    if (!due.empty()) {
      // Cancelling takes consoleLock_ and then lock_, so lock_ must be free here. The table may
      // change meanwhile, hence the fresh scan afterwards instead of a wait on an outdated
      // deadline.
      guard.unlock();
      for (auto& session : due) cancelAbandoned(session);
      guard.lock();
      continue;
    }
    if (next) reaperWake_.wait_until(guard, *next);
    else reaperWake_.wait(guard);
  }
}

}  // namespace zv::consoleweb
