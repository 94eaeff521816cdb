// The POP3 ports and their texts.
#include "services/pop/pop_listener.h"

#include <strings.h>

#include <cstdio>
#include <string>
#include <thread>

#include "common/sysutil.h"
#include "common/text.h"
#include "services/framework/command_listener.h"
#include "services/framework/framework_output.h"
#include "services/framework/service_listener.h"
#include "services/framework/tls_layer.h"
#include "services/pop/pop_logs.h"
#include "services/pop/pop_session.h"
#include "services/pop/pop_settings.h"

namespace {

constexpr uint32_t kPopEventId = 1073741827u;  // 0x40000003
// Clients beyond the queue stall in the kernel: the queue holds a burst of
// them (5, the usual value elsewhere, stalled logins of 100 clients at once).
constexpr int kListenBacklog = 128;

void reportError(const char* source, uint32_t eventId, const char* text) {
  ReportEventLog(EVENTLOG_ERROR_TYPE_CODE, source, "", eventId, text);
}

ListenerOptions listenerOptions() {
  ListenerOptions options;
  options.backlog = kListenBacklog;
  options.startSession = [](AcceptedClient* client) {
    std::thread(POP3SessionThread, client).detach();
    return true;
  };
  options.sessionStartFailed = [] { reportError("Inbound Agent", 1, "Inbound ThreadCreate failed."); };
  options.accepted = [] { ConsolePrint("Accepting connection\n"); };
  options.acceptFailed = [](int error) { ConsolePrint("Could not accept connection due to error %d\n", error); };
  return options;
}

void listenFailed(int error) { WriteDebugLogFormat("Could not make socket listen: %d\n", error); }

// The credentials of a TLS port: null with usable false when the port must
// stay closed (the framework reported why).
ServerCredentials* portCredentials(uint32_t sslEnabled, uint32_t port, bool& usable) {
  usable = true;
  if (!sslEnabled) return nullptr;
  auto* credentials = new ServerCredentials{};
  SafeStrCopy(credentials->Subject, POP3Options().DefaultSSLCertificate, sizeof credentials->Subject);
  if (SSL_PrepareListenerCredentials(credentials, &POP3Listener().security(), "ZVPOPS",
                                     static_cast<int>(port & 0xFFFF)) == 1)
    return credentials;
  WriteDebugLogFormat("Unable to locate or bind to certificate with name \"%s\"\n", credentials->Subject);
  delete credentials;
  usable = false;
  return nullptr;
}

void bindAllAddresses() {
  const POP3Settings& s = POP3Options();
  bool usable = true;
  ServerCredentials* credentials = portCredentials(s.ListenPortSSLEnabled, s.ListenPort, usable);
  if (usable) {
    const int port = static_cast<int>(s.ListenPort & 0xFFFF);
    ListenerEvents events;
    events.socketFailed = [](int) { WriteDebugLog("ZV-F05001: socket() failed\n"); };
    events.binding = [port] { WriteDebugLogFormat("Service binding to all addresses on port (%d).\n", port); };
    events.bindFailed = [port](int) {
      char text[1024];
      std::snprintf(text, sizeof text,
                    "Unable to bind to IP Address (%s), Port (%d). Could not start POP Service. Check that another "
                    "POP Server is not running or security software has not prevented access to the port.\n",
                    "(All)", port);
      WriteDebugLog(text);
      reportError("Inbound Agent", 1, text);
    };
    events.listenFailed = listenFailed;
    const ListenResult result = POP3Listener().listen(nullptr, s.ListenPort, credentials, events);
    if (result == ListenResult::SocketFailed || result == ListenResult::BindFailed) return;
  }
  if (!GetAlternatePortEnabled()) return;
  const uint32_t alternatePort = GetAlternatePort();
  ServerCredentials* alternateCredentials = portCredentials(s.AlternatePortSSLEnabled, alternatePort, usable);
  if (!usable) return;
  const int port = static_cast<int>(alternatePort & 0xFFFF);
  ListenerEvents events;
  events.socketFailed = [](int) { WriteDebugLog("socket() failed\n"); };
  events.bindFailed = [port](int) {
    char text[1024];
    std::snprintf(text, sizeof text,
                  "Unable to bind POP to alternate IP Address (%s), Port (%d). Could not start POP service. Check that "
                  "another POP Server is not running or security software has not prevented access to the port.\n",
                  "(All)", port);
    WriteDebugLog(text);
    reportError("Inbound Agent", 1, text);
  };
  events.listenFailed = listenFailed;
  events.bound = [port] {
    WriteDebugLogFormat("Service (Alternate) binding to all addresses on port (%d).\n", port);
  };
  POP3Listener().listen(nullptr, alternatePort, alternateCredentials, events);
}

void bindAddressList() {
  const POP3Settings& s = POP3Options();
  const bool alternateEnabled = GetAlternatePortEnabled() != 0;
  const uint32_t alternatePort = GetAlternatePort();
  bool mainUsable = true;
  bool alternateUsable = true;
  ServerCredentials* mainCredentials = portCredentials(s.ListenPortSSLEnabled, s.ListenPort, mainUsable);
  ServerCredentials* alternateCredentials =
      alternateEnabled ? portCredentials(s.AlternatePortSSLEnabled, alternatePort, alternateUsable) : nullptr;
  const int mainPort = static_cast<int>(s.ListenPort & 0xFFFF);
  const int port = static_cast<int>(alternatePort & 0xFFFF);
  const int count = CountTokens(s.InboundServerBindings, ";");
  for (int i = 1; i <= count; ++i) {
    char address[16] = "";
    if (!GetTokenBounded(s.InboundServerBindings, ";", i, address, sizeof address)) continue;
    const std::string where = address;
    auto socketFailed = [](int error) { WriteDebugLogFormat("Failed to create socket. Error %d\n", error); };
    if (mainUsable) {
      ListenerEvents events;
      events.socketFailed = socketFailed;
      events.bindFailed = [where](int error) {
        WriteDebugLogFormat("Socket error when binding to %s: %d\n", where.c_str(), error);
      };
      events.listenFailed = listenFailed;
      events.bound = [where, mainPort] {
        WriteDebugLogFormat("Service bound to IP Address (%s) on port (%d).\n", where.c_str(), mainPort);
      };
      POP3Listener().listen(address, s.ListenPort, mainCredentials, events);
    }
    if (!alternateEnabled || !alternateUsable) continue;
    ListenerEvents events;
    events.socketFailed = socketFailed;
    events.bindFailed = [where, port](int) {
      char text[1024];
      std::snprintf(text, sizeof text,
                    "Unable to bind POP to alternate IP Address (%s), Port (%d). Could not start POP Service. Check "
                    "that another POP Server is not running or security software has not prevented access to the "
                    "port.\n",
                    where.c_str(), port);
      WriteDebugLog(text);
      reportError("ZVPOPS", kPopEventId, text);
    };
    events.listenFailed = listenFailed;
    events.bound = [where, port] {
      WriteDebugLogFormat("Service (Alternate) binding to IP Address (%s), Port (%d).\n", where.c_str(), port);
    };
    POP3Listener().listen(address, alternatePort, alternateCredentials, events);
  }
}

}  // namespace

ServiceListener& POP3Listener() {
  // Accept threads may still run while the process ends.
  static ServiceListener* listener = new ServiceListener(listenerOptions());
  return *listener;
}

void StartPOP3Listener() {
  const POP3Settings& s = POP3Options();
  POP3Listener().reset();
  if (s.RemoteNotificationMode != 0) CommandListener_Start("POP");
  if (s.ListenPortSSLEnabled || s.AlternatePortSSLEnabled) SSL_InitSecurityLibrary(&POP3Listener().security());
  if (strcasecmp(s.InboundServerBindings, "(All)") == 0)
    bindAllAddresses();
  else
    bindAddressList();
}

void ShutdownPOP3Listeners() { POP3Listener().stop(); }
