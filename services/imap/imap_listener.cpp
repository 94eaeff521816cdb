// The IMAP ports and their texts.
#include "services/imap/imap_listener.h"

#include <strings.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "common/sysutil.h"
#include "common/text.h"
#include "services/framework/service_listener.h"
#include "services/framework/service_shell.h"
#include "services/framework/tls_layer.h"
#include "services/imap/connection_thread.h"
#include "services/imap/imap_logs.h"
#include "services/imap/imap_settings.h"

namespace {

constexpr uint32_t kImapEventId = 1073741827u;  // 0x40000003

void reportError(const char* source, uint32_t eventId, const char* text) {
  ReportEventLogError(EVENTLOG_ERROR_TYPE_CODE, source, "", eventId, text);
}

ListenerOptions listenerOptions() {
  ListenerOptions options;
  options.backlog = SOMAXCONN;
  options.startSession = [](AcceptedClient* client) { return StartConnectionThread(client); };
  options.sessionStartFailed = [] { reportError("Inbound Agent", 1, "Inbound ThreadCreate failed."); };
  options.loopStarted = [] {
    WriteDebugLog("Initalised Recv Message Master Thread\n");
    WriteDebugLog("Listening for connections\n");
  };
  return options;
}

void listenFailed(int) { WriteDebugLog("listen(sock) failed"); }

// Sessions use the credentials of their port until the process ends, so
// they are never freed.
std::mutex g_credentialsLock;
std::vector<ServerCredentials*>& portCredentialsStore() {
  static auto* store = new std::vector<ServerCredentials*>;
  return *store;
}

// The credentials of a TLS port; null when the port must stay closed (the
// framework has reported why).
ServerCredentials* portCredentials(int sslEnabled, uint32_t port, bool& usable) {
  usable = true;
  if (!sslEnabled) return nullptr;
  auto credentials = std::make_unique<ServerCredentials>();
  SafeStrCopy(credentials->Subject, IMAPOptions().DefaultSSLCertificate, sizeof credentials->Subject);
  if (SSL_PrepareListenerCredentials(credentials.get(), &IMAPListener().security(), "ZVIMAPS",
                                     static_cast<int>(port)) != 1) {
    usable = false;
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(g_credentialsLock);
  portCredentialsStore().push_back(credentials.release());
  return portCredentialsStore().back();
}

void bindAllAddresses(uint32_t alternatePort) {
  const IMAPSettings& s = IMAPOptions();
  const int mainPort = static_cast<int>(s.ListenPort);
  const int mainSsl = static_cast<int>(s.ListenPortSSLEnabled);
  bool mainUsable = true;
  ServerCredentials* mainCredentials = portCredentials(mainSsl, s.ListenPort, mainUsable);
  if (mainUsable) {
    ListenerEvents events;
    events.socketFailed = [](int error) { WriteDebugLogFormat("ZV-F0081: Failed to create socket. Error %d\n", error); };
    events.binding = [mainPort] {
      WriteDebugLogFormat("ZV-I0082: Service binding to all addresses on port (%d).\n", mainPort);
    };
    events.bindFailed = [mainPort](int) {
      char text[1024];
      std::snprintf(text, sizeof text,
                    "ZV-F0083: Unable to bind to IP Address (%s), Port (%d). Could not start IMAP Service. Check that "
                    "another IMAP Server is not running or security software has not prevented access to the port.\n",
                    "(All)", mainPort);
      WriteDebugLog(text);
      reportError("Inbound Agent", 1, text);
    };
    events.listenFailed = listenFailed;
    events.bound = [mainPort, mainSsl] {
      WriteDebugLogFormat("ZV-I0085: Service bound to all addresses on port (%d), SSL Mode (%d).\n", mainPort,
                          mainSsl);
    };
    const ListenResult result = IMAPListener().listen(nullptr, s.ListenPort, mainCredentials, events);
    if (result == ListenResult::SocketFailed || result == ListenResult::BindFailed) return;
  }
  if (!GetAlternatePortEnabled()) return;
  const int port = static_cast<int>(alternatePort);
  const int ssl = static_cast<int>(s.AlternatePortSSLEnabled);
  bool alternateUsable = true;
  ServerCredentials* alternateCredentials = portCredentials(ssl, alternatePort, alternateUsable);
  if (!alternateUsable) return;
  ListenerEvents events;
  events.socketFailed = [](int error) { WriteDebugLogFormat("ZV-F0086: Failed to create socket. Error %d\n", error); };
  events.binding = [port] {
    WriteDebugLogFormat("ZV-I0082: Service (Alternate) binding to all addresses on port (%d).\n", port);
  };
  events.bindFailed = [port](int) {
    char text[1024];
    std::snprintf(text, sizeof text,
                  "ZV-F0084: Unable to bind IMAP-Alternate to IP Address (%s), Port (%d). Could not start IMAP "
                  "Connector. . Check that another IMAP Server is not running or security software has not prevented "
                  "access to the port.\n",
                  "(All)", port);
    WriteDebugLog(text);
    reportError("Inbound Agent", 1, text);
  };
  events.listenFailed = listenFailed;
  events.bound = [port, ssl] {
    WriteDebugLogFormat("ZV-I0085: Service (Alternate) bound to all addresses on port (%d), SSL Mode (%d).\n", port,
                        ssl);
  };
  IMAPListener().listen(nullptr, alternatePort, alternateCredentials, events);
}

void bindAddressList(uint32_t alternatePort) {
  const IMAPSettings& s = IMAPOptions();
  const bool alternateEnabled = GetAlternatePortEnabled() != 0;
  const int mainPort = static_cast<int>(s.ListenPort);
  const int mainSsl = static_cast<int>(s.ListenPortSSLEnabled);
  const int port = static_cast<int>(alternatePort);
  const int ssl = static_cast<int>(s.AlternatePortSSLEnabled);
  bool mainUsable = true;
  bool alternateUsable = true;
  ServerCredentials* mainCredentials = portCredentials(mainSsl, s.ListenPort, mainUsable);
  ServerCredentials* alternateCredentials =
      alternateEnabled ? portCredentials(ssl, alternatePort, alternateUsable) : nullptr;
  const int count = CountTokens(s.InboundServerBindings, ";");
  for (int i = 1; i <= count; ++i) {
    char address[1024] = "";
    if (!GetTokenBounded(s.InboundServerBindings, ";", i, address, sizeof address)) continue;
    const std::string where = address;
    if (mainUsable) {
      ListenerEvents events;
      events.socketFailed = [](int) { WriteDebugLog("ZV-F0086: socket() failed\n"); };
      events.bindFailed = [where, mainPort](int) {
        char text[1024];
        std::snprintf(text, sizeof text,
                      "ZV-F0087: Unable to bind to IP Address (%s), Port (%d). Could not start IMAP Connector. Check "
                      "that another IMAP Server is not running or security software has not prevented access to the "
                      "port.\n",
                      where.c_str(), mainPort);
        WriteDebugLog(text);
        reportError("ZVIMAPS", kImapEventId, text);
      };
      events.listenFailed = listenFailed;
      events.bound = [where, mainPort, mainSsl] {
        WriteDebugLogFormat("ZV-I0088: Service bound to IP Address (%s) on port (%d), SSL Mode (%d).\n",
                            where.c_str(), mainPort, mainSsl);
      };
      const ListenResult result = IMAPListener().listen(address, s.ListenPort, mainCredentials, events);
      if (result == ListenResult::SocketFailed || result == ListenResult::BindFailed) return;
    }
    if (!alternateEnabled || !alternateUsable) continue;
    ListenerEvents events;
    events.socketFailed = [](int) { WriteDebugLog("ZV-E0089: socket() failed\n"); };
    events.bindFailed = [where, port](int) {
      char text[1024];
      std::snprintf(text, sizeof text,
                    "Unable to bind IMAP-Alternate to IP Address (%s), Port (%d). Could not start IMAP Connector. "
                    "Check that another IMAP Server is not running or security software has not prevented access to "
                    "the port.\n",
                    where.c_str(), port);
      WriteDebugLog(text);
      reportError("ZVIMAPS", kImapEventId, text);
    };
    events.listenFailed = listenFailed;
    events.bound = [where, port, ssl] {
      WriteDebugLogFormat("ZV-F0091: Service (Alternate) binding to IP Address (%s), Port (%d), SSL Mode (%d).\n",
                          where.c_str(), port, ssl);
    };
    IMAPListener().listen(address, alternatePort, alternateCredentials, events);
  }
}

}  // namespace

ServiceListener& IMAPListener() {
  // Accept threads may still run while the process ends.
  static ServiceListener* listener = new ServiceListener(listenerOptions());
  return *listener;
}

void StartListener() {
  const IMAPSettings& s = IMAPOptions();
  IMAPListener().reset();
  if (s.ListenPortSSLEnabled || s.AlternatePortSSLEnabled) SSL_InitSecurityLibrary(&IMAPListener().security());
  const uint32_t alternatePort = GetAlternatePort();
  if (!HostNameResolves()) {
    WriteDebugLog("Could not resolve hostname\n");
    reportError("Inbound Agent", 1, "Could not resolve Hostname\n");
    return;
  }
  if (strcasecmp(s.InboundServerBindings, "(All)") == 0)
    bindAllAddresses(alternatePort);
  else
    bindAddressList(alternatePort);
}

void ShutdownListeners() { IMAPListener().stop(); }

bool ListenerStopping() { return IMAPListener().stopping(); }
