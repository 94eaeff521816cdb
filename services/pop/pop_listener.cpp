// The POP3 ports and their texts.
#include "services/pop/pop_listener.h"

#include <cstdio>
#include <string>

#include "common/buffers.h"
#include "common/event_report.h"
#include "tls/tls_layer.h"
#include "services/framework/command_listener.h"
#include "services/runtime/framework_output.h"
#include "services/framework/service_listener.h"
#include "services/framework/session_host.h"
#include "services/pop/pop_logs.h"
#include "services/pop/pop_session.h"
#include "services/pop/pop_settings.h"

using namespace zv::pop;
using namespace zv::tls;

namespace zv::pop {

using namespace zv::runtime;
using namespace zv::svc;

namespace {

// Supplies the POP3 side of the framework's listener: what to do on accept, refusal and socket
// failure, and which ports to open. StartPOP3Listener turns the settings into a ListenerPlan whose
// ports carry callbacks, and ListenOnPlan works through it on the one ServiceListener that
// POP3Listener creates. The callbacks built here write the debug log and event log entries and
// give refused clients their POP3 error line. They look up POP3Context when they run and keep no
// state of their own beyond the captured port and address.
constexpr uint32_t kPopEventId = 1073741827u;  // 0x40000003
// Clients beyond the queue stall in the kernel: the queue holds a burst of
// them (5, the usual value elsewhere, stalled logins of 100 clients at once).
constexpr int kListenBacklog = 128;

void reportError(const char* source, uint32_t eventId, const char* text) {
  ReportEventLog(EVENTLOG_ERROR_TYPE_CODE, source, "", eventId, text);
}

// The text is one complete POP3 reply with its CRLF, since a refused client gets no session that
// could answer it. snprintf cuts at 255 characters, far more than the fixed words and a numeric
// address need.
void sendBusyText(const AcceptedClient& client) {
  char text[256];
  std::snprintf(text, sizeof text,
                "-ERR Service temporarily refused connection from IP (%s) because the server is too busy.\r\n",
                client.ClientAddress);
  SendRefusal(client, text);
}

// Filled once, when POP3Listener builds the listener. Limits are passed as functions rather than
// values, so the listener can ask for the current figure instead of one frozen at construction.
// None of the lambdas captures anything, so they stay valid as long as the listener does.
ListenerOptions listenerOptions() {
  ListenerOptions options;
  options.backlog = kListenBacklog;
  options.startSession = [](AcceptedClient* client) { return StartPOP3Session(client); };
  options.sessionStartFailed = [] { reportError("Inbound Agent", 1, "Inbound ThreadCreate failed."); };
  options.accepted = [] { ConsolePrint("Accepting connection\n"); };
  options.connectionLimit = [] { return POP3Context().service.connectionBound(); };
  options.refused = [](const AcceptedClient& client) {
    POP3Context().service.debugFormat("Connection Refused: (%s) was refused because the inbound connection limit has been reached.\n",
                        client.ClientAddress);
    sendBusyText(client);
  };
  // A peer holding many connections that never log in meets the same text.
  options.preLoginLimits = [] { return POP3Context().service.preLoginLimits(); };
  // Differs from the total-limit refusal only in the debug line, so the log tells which limit was
  // hit while the client can't.
  options.refusedForAddress = [](const AcceptedClient& client) {
    POP3Context().service.debugFormat(
        "Connection Refused: (%s) was refused because it holds too many connections that have not logged in.\n",
        client.ClientAddress);
    sendBusyText(client);
  };
  options.acceptFailed = [](int error) { ConsolePrint("Could not accept connection due to error %d\n", error); };
  return options;
}

void listenFailed(int error) { POP3Context().service.debugFormat("Could not make socket listen: %d\n", error); }

// The credentials of a TLS port: null with usable false when the port must
// stay closed.
ServerCredentials* portCredentials(uint32_t sslEnabled, uint32_t port, bool& usable) {
  return PreparePortCredentials(POP3Listener(), "ZVPOPS", POP3Context().settings.DefaultSSLCertificate.c_str(), sslEnabled != 0, port,
                                usable, WriteDebugLog);
}

// The format must take a string and then an int, in that order, as address and port are passed on
// to it unchecked by the compiler. The same text goes to the debug log and the event log, cut to
// 1023 characters.
void reportBindFailure(const char* source, uint32_t eventId, const char* format, const char* address, int port) {
  char text[1024];
  std::snprintf(text, sizeof text, format, address, port);
  WriteDebugLogAlways(text);
  reportError(source, eventId, text);
}

void socketFailed(int error) { POP3Context().service.debugFormat("Failed to create socket. Error %d\n", error); }

// The texts of the main port: on every address, or on one of the bindings.
ListenerEvents mainPortEvents(const char* address, int port) {
  ListenerEvents events;
  events.listenFailed = listenFailed;
  if (!address) {
    events.socketFailed = [](int) { WriteDebugLog("ZV-F05001: socket() failed\n"); };
    events.binding = [port] { POP3Context().service.debugFormat("Service binding to all addresses on port (%d).\n", port); };
    events.bindFailed = [port](int) {
      reportBindFailure("Inbound Agent", 1,
                        "Unable to bind to IP Address (%s), Port (%d). Could not start POP Service. Check that another "
                        "POP Server is not running or security software has not prevented access to the port.\n",
                        "(All)", port);
    };
    return events;
  }
  // The lambdas below run after this function has returned, so they hold a copy of the address;
  // capturing the caller's pointer would tie them to its lifetime.
  const std::string where = address;
  events.socketFailed = socketFailed;
  // Unlike the other bind failures, this one reports the socket error number instead of the port.
  events.bindFailed = [where](int error) {
    char text[256];
    std::snprintf(text, sizeof text, "Socket error when binding to %s: %d\n", where.c_str(), error);
    WriteDebugLogAlways(text);
    reportError("ZVPOPS", kPopEventId, text);
  };
  events.bound = [where, port] {
    POP3Context().service.debugFormat("Service bound to IP Address (%s) on port (%d).\n", where.c_str(), port);
  };
  return events;
}

// Same scheme as mainPortEvents, with a null address meaning every address, but the success line
// hangs on the bound event in both cases, so it appears only after the bind.
ListenerEvents alternatePortEvents(const char* address, int port) {
  ListenerEvents events;
  events.listenFailed = listenFailed;
  if (!address) {
    events.socketFailed = [](int) { WriteDebugLog("socket() failed\n"); };
    events.bindFailed = [port](int) {
      reportBindFailure("Inbound Agent", 1,
                        "Unable to bind POP to alternate IP Address (%s), Port (%d). Could not start POP service. "
                        "Check that another POP Server is not running or security software has not prevented access "
                        "to the port.\n",
                        "(All)", port);
    };
    events.bound = [port] {
      POP3Context().service.debugFormat("Service (Alternate) binding to all addresses on port (%d).\n", port);
    };
    return events;
  }
  const std::string where = address;
  events.socketFailed = socketFailed;
  events.bindFailed = [where, port](int) {
    reportBindFailure("ZVPOPS", kPopEventId,
                      "Unable to bind POP to alternate IP Address (%s), Port (%d). Could not start POP Service. Check "
                      "that another POP Server is not running or security software has not prevented access to the "
                      "port.\n",
                      where.c_str(), port);
  };
  events.bound = [where, port] {
    POP3Context().service.debugFormat("Service (Alternate) binding to IP Address (%s), Port (%d).\n", where.c_str(), port);
  };
  return events;
}

// The events argument picks the main or the alternate texts. Credentials and events are stored as
// closures, so a certificate is prepared and an address filled in only when the listener asks;
// port and ssl are captured by value because the plan is used after this call.
ListenerPort portOf(uint32_t port, uint32_t ssl, ListenerEvents (*events)(const char*, int)) {
  ListenerPort planned;
  planned.Port = port;
  planned.Credentials = [port, ssl](bool& usable) { return portCredentials(ssl, port, usable); };
  // Only the low 16 bits reach the texts, the range of a TCP port: 110 stays 110, while 65646
  // would be shown as 110. planned.Port keeps the full value.
  planned.Events = [port, events](const char* address) { return events(address, static_cast<int>(port & 0xFFFF)); };
  return planned;
}

}  // namespace

// The first call constructs the listener, and the language makes that happen once even when
// threads race for it. It is deliberately not deleted, so references handed out stay valid until
// the process is gone.
ServiceListener& POP3Listener() {
  // Accept threads may still run while the process ends.
  static ServiceListener* listener = new ServiceListener(listenerOptions());
  return *listener;
}

void StartPOP3Listener() {
  const POP3Settings& s = POP3Context().settings;
  POP3Listener().reset();
  if (s.RemoteNotificationMode != 0) CommandListener_Start("POP");
  // One TLS port is enough to need the library. It must be ready before ListenOnPlan, which is
  // given the closures that prepare the port credentials.
  if (s.ListenPortSSLEnabled || s.AlternatePortSSLEnabled) SSL_InitSecurityLibrary(&POP3Listener().security());
  ListenerPlan plan;
  // Points into the settings string without copying it, so that string must not change until
  // ListenOnPlan has returned.
  plan.Bindings = s.InboundServerBindings.c_str();
  plan.AddressSize = 16;
  plan.Main = portOf(s.ListenPort, s.ListenPortSSLEnabled, mainPortEvents);
  plan.AlternateEnabled = GetAlternatePortEnabled() != 0;
  // Filled in even when the alternate port is off; AlternateEnabled alone tells the listener
  // whether to use it.
  plan.Alternate = portOf(GetAlternatePort(), s.AlternatePortSSLEnabled, alternatePortEvents);
  ListenOnPlan(POP3Listener(), plan);
}

void ShutdownPOP3Listeners() { POP3Listener().stop(); }

}  // namespace zv::pop
