// The web console's command.
#include "admin/host/console_serve.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <openssl/ssl.h>

#include "common/settings/tables/administration.h"
#include "platform/console-web/console_address.h"
#include "platform/console-web/host_request_handler.h"
#include "platform/console-web/web_console.h"
#include "platform/privileges.h"
#include "tls/certificate_store.h"
#include "tls/tls_layer.h"

using namespace zv::tls;

namespace zv::admin {
namespace {

constexpr int kDefaultPort = 8090;

// Returns 2 so that a caller can return the call itself. In this command 2 stands for arguments it
// cannot use and 1 for a console that cannot start.
int usage() {
  std::fprintf(stderr,
               "usage: zelvane-admin serve [--port N] [--bind ADDRESS] [--tls]\n"
               "         The web console: port 8090 on 127.0.0.1 unless told (0 = any free port).\n"
               "         An address other than loopback is served over TLS with the services'\n"
               "         certificate; --tls does so on loopback too.\n");
  return 2;
}

// The whole text must be a number from 0 to 65535. "80x" stops at the x and is refused, an empty
// text is caught by its first character, and a number too large for long comes back as the largest
// one and fails the range check. On refusal port keeps its value.
bool parsePort(const char* text, int& port) {
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (!*text || *end || value < 0 || value > 65535) return false;
  port = static_cast<int>(value);
  return true;
}

// The services' certificate as a server context, with the names it holds.
std::shared_ptr<SSL_CTX> servicesCertificate(std::vector<std::string>& names, std::string& error) {
  ServerCredentials credentials;
  // On failure the message tells two cases apart: no certificate is named at all, or the one named
  // cannot be used.
  if (SSL_CreateCredentials(&credentials, nullptr) != 1 || !credentials.Context) {
    std::string subject = credentials.Subject;
    error = subject.empty()
                ? "no \"Default SSL Certificate\" is set (under HKLM\\SOFTWARE\\Zelvane\\Zelvane\\Security)"
                : "the certificate \"" + subject + "\" (\"Default SSL Certificate\") is not usable in the store " +
                      CertificateStoreDirectory();
    return nullptr;
  }
  // From here the shared pointer frees the context. The raw pointer is cleared on the next line so
  // that the credentials no longer refer to it.
  std::shared_ptr<SSL_CTX> context(credentials.Context, SSL_CTX_free);
  credentials.Context = nullptr;
  names = zv::consoleweb::certificateNames(context.get());
  return context;
}

std::string machineName() {
  // Zeroed and passed one byte short, so the name ends in a null even if it was cut off.
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

}  // namespace

int serveConsole(int argc, char** argv) {
  zv::consoleweb::WebConsoleOptions options;
  options.server.bindAddress = "127.0.0.1";
  options.server.port = kDefaultPort;
  bool tls = false;
  // The options start at the third argument. A --port or --bind that comes last has no value after
  // it and falls through to the usage text.
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--tls") {
      tls = true;
    } else if (arg == "--port" && i + 1 < argc) {
      if (!parsePort(argv[++i], options.server.port)) {
        std::fprintf(stderr, "zelvane-admin: --port takes a number from 0 to 65535, not %s\n", argv[i]);
        return 2;
      }
    } else if (arg == "--bind" && i + 1 < argc) {
      options.server.bindAddress = argv[++i];
    } else {
      return usage();
    }
  }
  if (!zv::consoleweb::isNumericAddress(options.server.bindAddress)) {
    std::fprintf(stderr, "zelvane-admin: --bind takes a numeric address, not %s\n", options.server.bindAddress.c_str());
    return 2;
  }
  bool loopback = zv::consoleweb::isLoopbackAddress(options.server.bindAddress);
  // Any address but loopback forces TLS, whether or not --tls was given. The call below also fills
  // the host names from the certificate.
  if (!loopback || tls) {
    std::string error;
    options.server.tls = servicesCertificate(options.hostNames, error);
    if (!options.server.tls && !loopback) {
      std::fprintf(stderr,
                   "zelvane-admin: a console bound to %s needs TLS, and %s; bind to 127.0.0.1 and reach it "
                   "through an SSH tunnel instead\n",
                   options.server.bindAddress.c_str(), error.c_str());
      return 1;
    }
    if (!options.server.tls) {
      std::fprintf(stderr, "zelvane-admin: --tls: %s\n", error.c_str());
      return 1;
    }
    if (std::string name = machineName(); !name.empty() && !loopback) options.hostNames.push_back(name);
  }
  // A question of a console page nobody answers is closed with its cancel
  // choice after this many seconds.
  options.promptTimeout = std::chrono::seconds(settings::readNumber(settings::administration::WebConsolePromptTimeout));
  options.newHandler = zv::consoleweb::hostSessions();

  // SIGINT and SIGTERM are taken by this thread alone: every thread the
  // console starts inherits the blocked mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  zv::consoleweb::WebConsole console(std::move(options));
  std::string error;
  // The result is kept and judged only after endPortBinding, so that call is made for a failed
  // start too.
  const bool started = console.start(error);
  // Bound: no port is bound after this one.
  zv::privileges::endPortBinding();
  if (!started) {
    std::fprintf(stderr, "zelvane-admin: the web console does not start: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s\n", console.address().c_str());
  // Output to a pipe is buffered, and sigwait blocks next; without the flush a program waiting for
  // the address would not get it.
  std::fflush(stdout);
  int signal = 0;
  // A signal that came in during the start is still pending because it is blocked, and is taken
  // here at once.
  sigwait(&stopSignals, &signal);
  console.stop();
  return 0;
}

}  // namespace zv::admin
