// The IMAP ports and their texts.
#include "services/imap/imap_listener.h"

#include <cstdio>

#include "common/buffers.h"
#include "common/event_report.h"
#include "tls/tls_layer.h"
#include "services/framework/service_listener.h"
#include "services/framework/session_host.h"
#include "services/runtime/service_shell.h"
#include "services/imap/connection_thread.h"
#include "services/imap/imap_context.h"
#include "services/imap/imap_logs.h"
#include "services/imap/imap_settings.h"

using namespace zv::tls;

using namespace zv::runtime;
using namespace zv::svc;

namespace zv::imap {

namespace {

constexpr uint32_t kImapEventId = 1073741827u;  // 0x40000003

void reportError(const char* source, uint32_t eventId, const char* text) {
  ReportEventLogError(EVENTLOG_ERROR_TYPE_CODE, source, "", eventId, text);
}

void SendBusyText(const AcceptedClient& client) {
  char text[256];
  std::snprintf(text, sizeof text,
                "* BYE Service temporarily refused connection from IP (%s) because the server is too busy.\r\n",
                client.ClientAddress);
  SendRefusal(client, text);
}

ListenerOptions listenerOptions() {
  ListenerOptions options;
  options.backlog = SOMAXCONN;
  options.startSession = [](AcceptedClient* client) { return StartConnectionThread(client); };
  options.sessionStartFailed = [] { reportError("Inbound Agent", 1, "Inbound ThreadCreate failed."); };
  options.connectionLimit = [] { return IMAPContext().service.connectionBound(); };
  options.refused = [](const AcceptedClient& client) {
    WriteDebugLogFormat(
        "ZV-E0125: Connection Refused: (%s) was refused because the inbound connection limit has been reached.\n",
        client.ClientAddress);
    SendBusyText(client);
  };
  // A peer holding many connections that never log in meets the same text.
  options.preLoginLimits = [] { return ReadPreLoginLimits(kImapKey); };
  options.refusedForAddress = [](const AcceptedClient& client) {
    WriteDebugLogFormat(
        "Connection Refused: (%s) was refused because it holds too many connections that have not logged in.\n",
        client.ClientAddress);
    SendBusyText(client);
  };
  options.loopStarted = [] {
    WriteDebugLog("Initalised Recv Message Master Thread\n");
    WriteDebugLog("Listening for connections\n");
  };
  return options;
}

void listenFailed(int) { WriteDebugLog("listen(sock) failed"); }

// The credentials of a TLS port; null when the port must stay closed.
ServerCredentials* portCredentials(int sslEnabled, uint32_t port, bool& usable) {
  return PreparePortCredentials(IMAPListener(), "ZVIMAPS", IMAPOptions().DefaultSSLCertificate.c_str(), sslEnabled != 0, port,
                                usable, WriteDebugLog);
}

void reportBindFailure(const char* source, uint32_t eventId, const char* format, const char* address, int port) {
  char text[1024];
  std::snprintf(text, sizeof text, format, address, port);
  WriteDebugLogAlways(text);
  reportError(source, eventId, text);
}

// The texts of the main port: on every address, or on one of the bindings.
ListenerEvents mainPortEvents(const char* address, int port, int ssl) {
  ListenerEvents events;
  events.listenFailed = listenFailed;
  if (!address) {
    events.socketFailed = [](int error) { WriteDebugLogFormat("ZV-F0081: Failed to create socket. Error %d\n", error); };
    events.binding = [port] {
      WriteDebugLogFormat("ZV-I0082: Service binding to all addresses on port (%d).\n", port);
    };
    events.bindFailed = [port](int) {
      reportBindFailure("Inbound Agent", 1,
                        "ZV-F0083: Unable to bind to IP Address (%s), Port (%d). Could not start IMAP Service. Check "
                        "that another IMAP Server is not running or security software has not prevented access to the "
                        "port.\n",
                        "(All)", port);
    };
    events.bound = [port, ssl] {
      WriteDebugLogFormat("ZV-I0085: Service bound to all addresses on port (%d), SSL Mode (%d).\n", port, ssl);
    };
    return events;
  }
  const std::string where = address;
  events.socketFailed = [](int) { WriteDebugLog("ZV-F0086: socket() failed\n"); };
  events.bindFailed = [where, port](int) {
    reportBindFailure("ZVIMAPS", kImapEventId,
                      "ZV-F0087: Unable to bind to IP Address (%s), Port (%d). Could not start IMAP Connector. Check "
                      "that another IMAP Server is not running or security software has not prevented access to the "
                      "port.\n",
                      where.c_str(), port);
  };
  events.bound = [where, port, ssl] {
    WriteDebugLogFormat("ZV-I0088: Service bound to IP Address (%s) on port (%d), SSL Mode (%d).\n", where.c_str(),
                        port, ssl);
  };
  return events;
}

ListenerEvents alternatePortEvents(const char* address, int port, int ssl) {
  ListenerEvents events;
  events.listenFailed = listenFailed;
  if (!address) {
    events.socketFailed = [](int error) { WriteDebugLogFormat("ZV-F0086: Failed to create socket. Error %d\n", error); };
    events.binding = [port] {
      WriteDebugLogFormat("ZV-I0082: Service (Alternate) binding to all addresses on port (%d).\n", port);
    };
    events.bindFailed = [port](int) {
      reportBindFailure("Inbound Agent", 1,
                        "ZV-F0084: Unable to bind IMAP-Alternate to IP Address (%s), Port (%d). Could not start IMAP "
                        "Connector. . Check that another IMAP Server is not running or security software has not "
                        "prevented access to the port.\n",
                        "(All)", port);
    };
    events.bound = [port, ssl] {
      WriteDebugLogFormat("ZV-I0085: Service (Alternate) bound to all addresses on port (%d), SSL Mode (%d).\n", port,
                          ssl);
    };
    return events;
  }
  const std::string where = address;
  events.socketFailed = [](int) { WriteDebugLog("ZV-E0089: socket() failed\n"); };
  events.bindFailed = [where, port](int) {
    reportBindFailure("ZVIMAPS", kImapEventId,
                      "Unable to bind IMAP-Alternate to IP Address (%s), Port (%d). Could not start IMAP Connector. "
                      "Check that another IMAP Server is not running or security software has not prevented access "
                      "to the port.\n",
                      where.c_str(), port);
  };
  events.bound = [where, port, ssl] {
    WriteDebugLogFormat("ZV-F0091: Service (Alternate) binding to IP Address (%s), Port (%d), SSL Mode (%d).\n",
                        where.c_str(), port, ssl);
  };
  return events;
}

ListenerPort portOf(uint32_t port, int ssl, ListenerEvents (*events)(const char*, int, int)) {
  ListenerPort planned;
  planned.Port = port;
  planned.Credentials = [port, ssl](bool& usable) { return portCredentials(ssl, port, usable); };
  planned.Events = [port, ssl, events](const char* address) { return events(address, static_cast<int>(port), ssl); };
  return planned;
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
  ListenerPlan plan;
  plan.Bindings = s.InboundServerBindings.c_str();
  plan.AddressSize = 1024;
  plan.Main = portOf(s.ListenPort, static_cast<int>(s.ListenPortSSLEnabled), mainPortEvents);
  plan.AlternateEnabled = GetAlternatePortEnabled() != 0;
  plan.Alternate = portOf(alternatePort, static_cast<int>(s.AlternatePortSSLEnabled), alternatePortEvents);
  plan.MainFailureEndsList = true;
  // Listed addresses are bound as they are: only "(All)" asks for the name.
  if (PlanNeedsHostName(plan) && !HostNameResolves()) {
    WriteDebugLogAlways("Could not resolve hostname\n");
    reportError("Inbound Agent", 1, "Could not resolve Hostname\n");
    return;
  }
  ListenOnPlan(IMAPListener(), plan);
}

void ShutdownListeners() { IMAPListener().stop(); }

}  // namespace zv::imap
