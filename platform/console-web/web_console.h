// The web console: the HTTP server, the token and the sessions, and the
// routes of the page.
//
//   GET /?token=T      exchanges the token for a session cookie (HttpOnly,
//                      SameSite=Strict) and redirects to /
//   GET /              the page; /console.css, /console.js, /help/...
//   GET /api/session   the session's CSRF value, for the page's requests
//   POST /api          one request of the console protocol (JSON), with the
//                      cookie and an X-CSRF-Token header
//   POST /upload       a file for an import (the body, its name in
//                      X-File-Name), with the same cookie and header: kept
//                      owner-only under <run folder>/uploads (upload_folder.h)
//                      until the console stops, its path on this machine
//                      answered for the file prompt
//   GET /frame/N       the page of a URL view, sandboxed
//
// Every request's Host (and Origin, when sent; always for a POST) must name
// the console itself. Every response carries a Content-Security-Policy of
// default-src 'self' and forbids framing and sniffing. A non-loopback bind
// needs TLS.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/console-web/console_address.h"
#include "platform/console-web/console_sessions.h"
#include "platform/console-web/http_server.h"
#include "platform/console-web/request_handler.h"
#include "platform/console-web/upload_folder.h"

namespace zv::consoleweb {

struct WebConsoleOptions {
  ServerOptions server;                // address, port (0 = any free one), TLS, bounds
  std::vector<std::string> hostNames;  // further names the console answers to
  std::string tokenFile;               // "" = <run folder>/console-token
  std::chrono::milliseconds promptTimeout = std::chrono::minutes(10);
  int sessionsPerToken = 4;
  HandlerFactory newHandler;
};

class WebConsole {
 public:
  explicit WebConsole(WebConsoleOptions options);
  ~WebConsole();
  WebConsole(const WebConsole&) = delete;
  WebConsole& operator=(const WebConsole&) = delete;

  // Makes the token, writes the token file and listens; false with error
  // set when it cannot (a non-loopback address without TLS, a port taken).
  bool start(std::string& error);
  // Ends the sessions, stops listening and removes the token file.
  void stop();

  int port() const { return server_ ? server_->port() : 0; }
  // The address to open: scheme://name:port/?token=T
  std::string address() const;
  size_t sessionCount() { return sessions_ ? sessions_->count() : 0; }

  // The name of the session cookie (per port, since cookies are not).
  std::string cookieName() const;

 private:
  HttpResponse route(const HttpRequest& request);
  HttpResponse exchangeToken(const HttpRequest& request, const std::string& token);
  HttpResponse api(const HttpRequest& request);
  HttpResponse upload(const HttpRequest& request);
  // The session of a posted request that names its origin and carries the
  // CSRF value; else the refusal to send.
  std::optional<std::string> postingSession(const HttpRequest& request, HttpResponse& refusal);
  HttpResponse sessionInfo(const HttpRequest& request);
  HttpResponse framePage(const HttpRequest& request);
  HttpResponse asset(const HttpRequest& request, const std::string& path);
  std::optional<std::string> sessionOf(const HttpRequest& request);
  void keepFrames(const std::string& session, Json& reply);

  WebConsoleOptions options_;
  ConsoleAddress address_;
  std::string token_;
  std::string tokenFile_;
  std::unique_ptr<ConsoleSessions> sessions_;
  std::unique_ptr<HttpServer> server_;
  std::unique_ptr<UploadFolder> uploads_;
};

}  // namespace zv::consoleweb
