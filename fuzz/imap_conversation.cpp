// The in-process IMAP conversation of the fuzz targets.
#include "fuzz/imap_conversation.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "services/framework/service_listener.h"
#include "services/imap/connection_thread.h"
#include "services/imap/imap_logs.h"
#include "services/imap/imap_providers.h"
#include "services/imap/imap_settings.h"
#include "services/imap/message_view.h"
#include "services/imap/session_notifications.h"
#include "services/imap/tests/imap_test_support.h"
#include "testsupport/files.h"

using namespace zv::imap;

using namespace zv::runtime;
using namespace zv::svc;

namespace zv::fuzz {
namespace {

namespace fs = std::filesystem;

const char kPlainMessage[] =
    "From: Bob <bob@example.test>\r\nTo: alice@example.test\r\nSubject: plain\r\n"
    "Date: Mon, 7 Feb 1994 21:52:25 -0800\r\nMessage-ID: <1@example.test>\r\n\r\nHello Alice.\r\n";
// Part 1 is quoted-printable text, part 2 an attached message that is itself a multipart of two,
// part 3 a base64 attachment, so that nested section numbers such as 2.1 have something to name.
const char kMultipartMessage[] =
    "From: \"Carol, C.\" <carol@example.test>\r\nTo: alice@example.test, undisclosed-recipients:;\r\n"
    "Subject: =?UTF-8?B?w6Rww7ZsIGRvY3M=?=\r\nMIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"outer\"\r\n\r\npreamble\r\n--outer\r\n"
    "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
    "caf=C3=A9\r\n--outer\r\nContent-Type: message/rfc822\r\n\r\nFrom: dave@example.test\r\nSubject: inner\r\n"
    "Content-Type: multipart/alternative; boundary=inner\r\n\r\n--inner\r\nContent-Type: text/plain\r\n\r\none\r\n"
    "--inner\r\nContent-Type: text/html\r\n\r\n<p>one</p>\r\n--inner--\r\n--outer\r\n"
    "Content-Type: application/octet-stream; name=\"a.bin\"\r\nContent-Disposition: attachment; filename=a.bin\r\n"
    "Content-Transfer-Encoding: base64\r\n\r\nAAECAwQF\r\n--outer--\r\nepilogue\r\n";
// Has neither To nor Date, so the envelope meets absent fields, and one body line begins with a
// dot.
const char kFlaggedMessage[] =
    "From: eve@example.test\r\nSubject: flagged\r\nX-Read: 1\r\n\r\nline one\r\n.line two\r\n";

std::string mailboxFolder(const std::string& name) { return imaptest::MailboxDirectory() + "/" + name; }

}  // namespace

const char* const kImapLogin = "a LOGIN alice@example.test s3cr3t-Pa55\r\n";

// The order matters: settings are written before ReadIMAPOptions reads them, and the binding mode
// is copied from those options before the provider is loaded.
void PrepareImapInstallation() {
  imaptest::ResetConfiguration();
  // Inputs by the million: no log files. The masking of lines for the debug
  // log still runs at this level.
  imaptest::SetImapDword("Debug Enabled", 0);
  imaptest::SetImapDword("Activity Log Enabled", 0);
  imaptest::SetImapDword("W3C Logging Enabled", 0);
  imaptest::SetImapDword("Debug Log Level", 9);
  AuthenticationProvider& authentication = IMAPAuthenticationProvider();
  AuthenticationProvider_Init(&authentication);
  ReadIMAPOptions();
  authentication.AccountBindingMode = static_cast<int32_t>(IMAPOptions().AccountBindingMode);
  AuthenticationProvider_Load(&authentication);
  CreateIMAPLogMutexes();
  OpenIMAPLogs();
  InstallIMAPNotificationHooks();
}

void ResetImapMailbox(bool withMessages) {
  std::error_code ignored;
  fs::remove_all(imaptest::MailboxDirectory(), ignored);
  fs::create_directories(mailboxFolder("INBOX"), ignored);
  // The files come back under the same names for each input, so nothing cached from the last
  // input's messages may stay.
  zv::imap::MessageView::ClearSharedCaches();
  if (!withMessages) return;
  testsupport::WriteBytes(mailboxFolder("INBOX/1.MAI"), kPlainMessage);
  testsupport::WriteBytes(mailboxFolder("INBOX/2.MAI"), kMultipartMessage);
  testsupport::WriteBytes(mailboxFolder("INBOX/3.MAI"), kFlaggedMessage);
  fs::create_directories(mailboxFolder("Work"), ignored);
  testsupport::WriteBytes(mailboxFolder("Work/1.MAI"), kPlainMessage);
}

// The service runs on the calling thread while one thread sends and another receives. With a
// single thread for both, the two sides could wait on each other for good once the socket buffers
// were full.
std::string RunImapConversation(std::string_view clientBytes) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) std::abort();
  const int client = ends[1];
  // The service may close before it has read everything; MSG_NOSIGNAL turns that into a failed
  // send, which ends the loop, instead of a SIGPIPE that would kill the process. Shutting down
  // only the sending side tells the service that the input is over while its replies still arrive.
  std::thread writer([client, clientBytes] {
    for (size_t done = 0; done < clientBytes.size();) {
      const ssize_t sent = ::send(client, clientBytes.data() + done, clientBytes.size() - done, MSG_NOSIGNAL);
      if (sent <= 0) break;
      done += static_cast<size_t>(sent);
    }
    ::shutdown(client, SHUT_WR);
  });
  std::string received;
  std::thread reader([client, &received] {
    char chunk[65536];
    // Past the cap the bytes are dropped but still read, or the service would block on its next
    // send. The loop ends when the service closes its end.
    for (ssize_t got; (got = ::recv(client, chunk, sizeof chunk, 0)) > 0;)
      if (received.size() < (1u << 20)) received.append(chunk, static_cast<size_t>(got));
  });
  auto* accepted = new AcceptedClient;
  accepted->Socket = ends[0];
  // A socket pair has no IP peer, so the client address is filled in by hand, as text and in
  // binary form alike.
  std::strcpy(accepted->ClientAddress, "127.0.0.1");
  accepted->ClientSocketAddress.sin_family = AF_INET;
  accepted->ClientSocketAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  accepted->ServerPort = 143;
  // The service's own connection code; it closes its end when done.
  InboundConversationProcedure(accepted);
  // Both threads use the client socket and the reader fills received, so they are joined before
  // the socket is closed and the text returned.
  writer.join();
  reader.join();
  ::close(client);
  return received;
}

}  // namespace zv::fuzz
