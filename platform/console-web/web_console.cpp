// Routes, the token exchange and the checks every request passes.
#include "platform/console-web/web_console.h"

#include <cctype>

#include "platform/console-web/console_token.h"
#include "platform/console-web/web_assets.h"
#include "platform/home.h"
#include "platform/paths.h"

namespace zv::consoleweb {
namespace {

// Runs the console's HTTP server and answers its requests. route() checks Host and Origin before
// it looks at the path, then hands the request on. The token in the printed address is exchanged
// for a session cookie; the page then fetches its CSRF token from /api/session and sends it with
// each post to /api and /upload. Both of these pass postingSession() first. start() makes the
// token, upload folder and sessions before the server whose handler uses them, and stop() takes
// them down again.
constexpr char kPolicy[] =
    "default-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'; object-src 'none'";
// A URL view's page: no script, no fetch, its own styles and inline images.
constexpr char kFramePolicy[] =
    "sandbox; default-src 'none'; style-src 'unsafe-inline'; img-src data:; frame-ancestors 'self'";

// Call this after the response's own headers are set: a Cache-Control already there is kept, and
// without one the response must not be stored.
void secure(HttpResponse& response, bool frame = false) {
  response.set("Content-Security-Policy", frame ? kFramePolicy : kPolicy);
  response.set("X-Content-Type-Options", "nosniff");
  response.set("X-Frame-Options", frame ? "SAMEORIGIN" : "DENY");
  response.set("Referrer-Policy", "no-referrer");
  response.set("Cross-Origin-Opener-Policy", "same-origin");
  response.set("Cross-Origin-Resource-Policy", "same-origin");
  if (!response.header("Cache-Control")) response.set("Cache-Control", "no-store");
}

HttpResponse text(int status, const std::string& message) {
  HttpResponse response(status, "text/plain; charset=utf-8", message + "\n");
  secure(response);
  return response;
}

HttpResponse json(int status, const Json& value) {
  HttpResponse response(status, "application/json", zv::writeJson(value));
  secure(response);
  return response;
}

HttpResponse jsonError(int status, const std::string& why) {
  return json(status, Json::object({{"ok", Json::fromBool(false)}, {"error", Json::fromText(why)}}));
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// The page a token that is not this console's gets: nothing of what was
// sent is echoed.
constexpr char kBadTokenPage[] =
    "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Zelvane console</title>"
    "<link rel=\"stylesheet\" href=\"/console.css\"></head><body class=\"notice\"><main><h1>Not this console's "
    "address</h1><p>The token in this address is not the one this console was started with. Open the address "
    "that <code>zelvane-admin serve</code> printed when it started (it is also kept in the file "
    "<code>run/console-token</code> of the installation).</p></main></body></html>";

}  // namespace

WebConsole::WebConsole(WebConsoleOptions options) : options_(std::move(options)) {}

WebConsole::~WebConsole() { stop(); }

// Browsers do not separate cookies by port, so two consoles on one address would overwrite each
// other's session. The port in the name, as in "zvconsole-8080", keeps them apart.
std::string WebConsole::cookieName() const { return "zvconsole-" + std::to_string(port()); }

bool WebConsole::start(std::string& error) {
  const std::string& bind = options_.server.bindAddress;
  // A host name is refused because what it resolves to could change, and the loopback check below
  // needs a definite address.
  if (!isNumericAddress(bind)) {
    error = "--bind takes a numeric address, not " + bind;
    return false;
  }
  // Beyond loopback the token and the session cookie would cross the network in clear text, so TLS
  // is required there.
  if (!isLoopbackAddress(bind) && !options_.server.tls) {
    error = "a console bound to " + bind +
            " (not a loopback address) needs TLS: set a certificate in the machine store (\"Default SSL "
            "Certificate\"), or bind to 127.0.0.1 and reach it through an SSH tunnel";
    return false;
  }
  if (!options_.newHandler) {
    error = "the console has no request handler";
    return false;
  }
  // Made anew at each start, so an address printed by an earlier run no longer opens a session.
  token_ = randomSecret();
  uploads_ = std::make_unique<UploadFolder>(zv::path::join(zv::home::runDirectory(), "uploads"));
  tokenFile_ = options_.tokenFile.empty() ? defaultTokenFile() : options_.tokenFile;
  sessions_ = std::make_unique<ConsoleSessions>(options_.newHandler, options_.sessionsPerToken, options_.promptTimeout);
  server_ = std::make_unique<HttpServer>(options_.server,
                                         [this](const HttpRequest& request, const Peer&) { return route(request); });
  if (!server_->start(error)) {
    server_.reset();
    sessions_.reset();
    return false;
  }
  address_ = ConsoleAddress(bind, server_->port(), options_.server.tls != nullptr, options_.hostNames);
  // The server is already running here, so a failure has to go through stop() to take everything
  // down.
  if (!writeTokenFile(tokenFile_, token_, error)) {
    stop();
    return false;
  }
  return true;
}

// The server goes before sessions_, because its handler calls into them, and the uploads are
// removed when no request can add another. Every step is guarded, so calling it again, as the
// destructor does, is harmless.
void WebConsole::stop() {
  if (sessions_) sessions_->endAll();
  if (server_) server_->stop();
  server_.reset();
  sessions_.reset();
  if (uploads_) uploads_->removeKept();
  if (!token_.empty()) removeTokenFile(tokenFile_, token_);
  token_.clear();
}

// The result contains the secret that opens a session, so treat it like a password.
std::string WebConsole::address() const { return address_.origin() + "/?token=" + token_; }

// A cookie counts only while its session exists; after the session has ended the browser is
// handled as if it had sent none.
std::optional<std::string> WebConsole::sessionOf(const HttpRequest& request) {
  std::string id;
  if (!cookieValue(request, cookieName(), id) || !sessions_->csrfOf(id)) return std::nullopt;
  return id;
}

HttpResponse WebConsole::route(const HttpRequest& request) {
  // A foreign name that resolves to this machine still arrives with that name in Host, and is
  // refused here.
  const std::string* host = request.header("Host");
  if (!host || !address_.hostAllowed(*host)) return text(403, "This console answers only to its own address.");
  // A missing Origin passes, since browsers leave it out when an address is simply opened. Posts
  // that change something must carry it, see postingSession().
  const std::string* origin = request.header("Origin");
  if (origin && !address_.originAllowed(*origin)) return text(403, "Requests from other sites are refused.");

  const std::string& path = request.path;
  if (request.method == "POST") {
    if (path == "/api") return api(request);
    if (path == "/upload") return upload(request);
    HttpResponse response = text(405, "Only requests of the console are posted, to /api.");
    response.set("Allow", "GET, HEAD");
    return response;
  }
  if (request.method != "GET" && request.method != "HEAD") {
    HttpResponse response = text(405, "The console takes GET, HEAD and POST.");
    response.set("Allow", path == "/api" ? "POST" : "GET, HEAD");
    return response;
  }
  if (path == "/") {
    std::string token;
    // Without a token the page itself is served to anyone who passes the checks above; what it
    // shows needs a session.
    if (queryValue(request.query, "token", token)) return exchangeToken(request, token);
    return asset(request, "/index.html");
  }
  if (path == "/api") {
    HttpResponse response = text(405, "Requests of the console are posted.");
    response.set("Allow", "POST");
    return response;
  }
  if (path == "/api/session") return sessionInfo(request);
  if (startsWith(path, "/frame/")) return framePage(request);
  // The redirect adds the final slash, so relative links in the help's first page resolve below
  // /help/.
  if (path == "/help") {
    HttpResponse response = text(303, "See /help/");
    response.set("Location", "/help/");
    return response;
  }
  if (path == "/help/") return asset(request, "/help/index.htm");
  // Any other path is only looked up in the embedded table, so it cannot name a file on disk.
  return asset(request, path);
}

HttpResponse WebConsole::asset(const HttpRequest& request, const std::string& path) {
  const Asset* found = findAsset(path);
  if (!found) {
    // A missing help topic answers with the help's own page but keeps status 404; if that page is
    // not embedded either, the plain text below is sent.
    if (startsWith(path, "/help/")) {
      if (const Asset* missing = findAsset("/help/missing.htm")) {
        HttpResponse response(404, missing->contentType, std::string(missing->bytes));
        secure(response);
        return response;
      }
    }
    return text(404, "There is nothing at this address.");
  }
  HttpResponse response;
  response.set("ETag", found->etag);
  // "no-cache" lets the browser keep a copy but makes it ask again each time. Set before secure(),
  // which would otherwise forbid storing and make the ETag useless.
  response.set("Cache-Control", "no-cache");
  const std::string* match = request.header("If-None-Match");
  // Compared as one exact string. A header with several tags does not match and simply gets the
  // whole file.
  if (match && *match == found->etag) {
    response.status = 304;
  } else {
    response.set("Content-Type", found->contentType);
    response.body = std::string(found->bytes);
  }
  secure(response);
  return response;
}

HttpResponse WebConsole::exchangeToken(const HttpRequest& request, const std::string& token) {
  if (!sameSecret(token, token_)) {
    HttpResponse response(403, "text/html; charset=utf-8", kBadTokenPage);
    secure(response);
    return response;
  }
  HttpResponse response = text(303, "See /");
  // Going on to "/" takes the token out of the address bar.
  response.set("Location", "/");
  // Opening the printed address again does not open a second session in the same browser.
  if (sessionOf(request)) return response;  // this browser has its session already
  std::string why;
  auto opened = sessions_->open(why);
  if (!opened) return text(503, why);
  // HttpOnly hides the id from scripts, and SameSite=Strict keeps the cookie off requests that
  // other sites start.
  std::string cookie = cookieName() + "=" + opened->id + "; Path=/; HttpOnly; SameSite=Strict";
  if (options_.server.tls) cookie += "; Secure";
  response.set("Set-Cookie", cookie);
  return response;
}

// The page's script cannot read its HttpOnly cookie, so it learns its CSRF token here. The token
// is looked up afresh because the session may end between the two calls.
HttpResponse WebConsole::sessionInfo(const HttpRequest& request) {
  auto session = sessionOf(request);
  if (!session) return jsonError(401, "No console session: open the address that zelvane-admin serve printed.");
  auto csrf = sessions_->csrfOf(*session);
  if (!csrf) return jsonError(401, "The console session has ended.");
  return json(200, Json::object({{"ok", Json::fromBool(true)}, {"csrf", Json::fromText(*csrf)}}));
}

// Changes the reply in place: a view with kind "url" and html "<p>" leaves with kind "url" and
// frame "/frame/7", if 7 is the number given. If no number is given, the view has neither html nor
// frame.
void WebConsole::keepFrames(const std::string& session, Json& reply) {
  // A URL view's page goes into a sandboxed frame of its own address, not
  // into the console's page.
  for (auto& [name, view] : reply.members) {
    if (name != "view" || view.kind != Json::Kind::Object) continue;
    const Json* kind = view.member("kind");
    if (!kind || kind->text != "url") continue;
    for (auto it = view.members.begin(); it != view.members.end(); ++it) {
      if (it->first != "html") continue;
      // The text is moved out before the entry is erased. Erasing and appending invalidate the
      // iterator, so the loop must end with the break below.
      std::string html = std::move(it->second.text);
      view.members.erase(it);
      if (auto number = sessions_->keepFrame(session, std::move(html)))
        view.members.emplace_back("frame", Json::fromText("/frame/" + std::to_string(*number)));
      break;
    }
  }
}

// Either returns the session or fills refusal, which the caller sends as it is. Only the presence
// of Origin is tested, since route() has already checked its value.
std::optional<std::string> WebConsole::postingSession(const HttpRequest& request, HttpResponse& refusal) {
  if (!request.header("Origin")) {
    refusal = jsonError(403, "A request of the console must say its origin.");
    return std::nullopt;
  }
  auto session = sessionOf(request);
  if (!session) {
    refusal = jsonError(401, "No console session: open the address that zelvane-admin serve printed.");
    return std::nullopt;
  }
  auto csrf = sessions_->csrfOf(*session);
  const std::string* sent = request.header("X-CSRF-Token");
  // The cookie is attached by the browser by itself, so the header is what shows that the
  // console's own page sent the request.
  if (!csrf || !sent || !sameSecret(*sent, *csrf)) {
    refusal = jsonError(403, "The request lacks the page's CSRF token.");
    return std::nullopt;
  }
  return session;
}

HttpResponse WebConsole::api(const HttpRequest& request) {
  HttpResponse refusal;
  auto session = postingSession(request, refusal);
  if (!session) return refusal;
  const std::string* type = request.header("Content-Type");
  // Compared as a prefix, so "application/json; charset=utf-8" is accepted too.
  if (!type || !startsWith(*type, "application/json")) return jsonError(415, "A request of the console is JSON.");
  std::string why;
  auto parsed = zv::parseJson(request.body, &why);
  if (!parsed) return jsonError(400, "The request is not JSON: " + why);
  // The session can end after postingSession() accepted it; then there is no reply and the page
  // gets the same 401 status as without a session.
  auto reply = sessions_->run(*session, *parsed);
  if (!reply) return jsonError(401, "The console session has ended.");
  keepFrames(*session, *reply);
  return json(200, *reply);
}

// The browser's file becomes a file of this machine, in a folder of its
// own; only its name's plain characters are kept, so no name leads out.
HttpResponse WebConsole::upload(const HttpRequest& request) {
  HttpResponse refusal;
  if (!postingSession(request, refusal)) return refusal;
  const std::string* type = request.header("Content-Type");
  if (!type || !startsWith(*type, "application/octet-stream"))
    return jsonError(415, "An upload is sent as application/octet-stream.");
  const std::string* sent = request.header("X-File-Name");
  std::string name = sent ? *sent : "";
  // Both separators count, whatever system the browser runs on: "C:\docs\a b.txt" becomes "a
  // b.txt", and the loop below makes it "a_b.txt".
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') c = '_';
  // Catches an empty name, a missing header and names of dots only, such as "..".
  if (name.find_first_not_of('.') == std::string::npos) name = "upload";
  std::string error;
  // The random prefix keeps two uploads of the same name apart, as keep() fails on a name that is
  // taken.
  const std::string path = uploads_->keep(randomSecret().substr(0, 16) + "-" + name, request.body, error);
  if (path.empty()) return jsonError(500, error);
  return json(200, Json::object({{"ok", Json::fromBool(true)}, {"path", Json::fromText(path)}}));
}

HttpResponse WebConsole::framePage(const HttpRequest& request) {
  auto session = sessionOf(request);
  if (!session) return text(401, "No console session.");
  int number = 0;
  // Skips "/frame/", which is 7 characters; route() has checked that the path begins with it.
  std::string digits = request.path.substr(7);
  // Nine digits give at most 999999999, which fits an int, so the sum below cannot overflow.
  if (digits.empty() || digits.size() > 9) return text(404, "There is no such page.");
  for (char c : digits) {
    if (c < '0' || c > '9') return text(404, "There is no such page.");
    number = number * 10 + (c - '0');
  }
  // The number is looked up together with the session of the cookie, so the number alone is not
  // enough to fetch a page.
  auto html = sessions_->frame(*session, number);
  if (!html) return text(404, "The page is no longer kept; select the node again.");
  HttpResponse response(200, "text/html; charset=utf-8", std::move(*html));
  // The frame variant lets the console's own page embed this one, while its sandbox policy stops
  // scripts in it.
  secure(response, true);
  return response;
}

}  // namespace zv::consoleweb
