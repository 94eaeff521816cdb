// The sessions of the web console. Each session is one browser that
// exchanged the token: its session and CSRF values and its own request
// handler (its own console host and UI thread). Every handler call of every
// session runs under one console-wide lock, since the fronts keep one
// selected host per process.
//
// At most maxSessions live at once: a new one ends the session used least
// recently that runs no request. A prompt left waiting longer than the
// prompt time-out is answered with its cancel choice, as though the user had
// closed it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/console-web/request_handler.h"

namespace zv::consoleweb {

class ConsoleSessions {
 public:
  using Clock = std::chrono::steady_clock;

  ConsoleSessions(HandlerFactory factory, int maxSessions, std::chrono::milliseconds promptTimeout);
  ~ConsoleSessions();
  ConsoleSessions(const ConsoleSessions&) = delete;
  ConsoleSessions& operator=(const ConsoleSessions&) = delete;

  struct Opened {
    std::string id;
    std::string csrf;
  };
  // A new session; nullopt with why set when every session runs a request
  // or no handler could be made.
  std::optional<Opened> open(std::string& why);
  // The CSRF value of a live session.
  std::optional<std::string> csrfOf(const std::string& id);

  // One request of a session; nullopt when the session is gone.
  std::optional<Json> run(const std::string& id, const Json& request);

  // Pages of URL views, shown in a frame of their own: kept per session
  // (the last few), by number.
  std::optional<int> keepFrame(const std::string& id, std::string html);
  std::optional<std::string> frame(const std::string& id, int number);

  size_t count();
  // Ends every session (their handlers cancel what waits).
  void endAll();

 private:
  struct Session {
    std::string id;
    std::string csrf;
    std::unique_ptr<RequestHandler> handler;
    int users = 0;  // requests running or waiting for the console lock
    Clock::time_point lastUse;
    bool pending = false;
    Clock::time_point pendingSince;
    bool abandoned = false;  // its last prompt was given up on
    std::map<int, std::string> frames;
    int nextFrame = 1;
  };

  void reaperLoop();
  void cancelAbandoned(const std::shared_ptr<Session>& session);
  void endSession(std::shared_ptr<Session> session);

  HandlerFactory factory_;
  size_t maxSessions_;
  std::chrono::milliseconds promptTimeout_;

  std::mutex consoleLock_;  // around every handler call
  std::mutex lock_;         // the table and the sessions' fields
  std::condition_variable reaperWake_;
  std::map<std::string, std::shared_ptr<Session>> sessions_;
  bool stopping_ = false;
  std::thread reaper_;
};

// Whether a reply holds a pending prompt.
bool replyPending(const Json& reply);

}  // namespace zv::consoleweb
