// Flags of delivered mail as the services share them, with zvpoc, zvimaps
// and zvpops running as real processes: a flag change made over IMAP is
// what POP3 and a restarted IMAP service find, and a copy keeps the body
// and the flags of its original.
#include <gtest/gtest.h>

#include <string>

#include "connectors/postoffice/tests/flow/flow_support.h"
#include "testsupport/files.h"
#include "testsupport/processes.h"

namespace flowtest {
namespace {

// "change": \Seen \Flagged on "one", "two" marked \Deleted and expunged,
// "one" copied to a new folder (the reply's COPYUID checked); "pop": the
// messages POP3 lists, then "three" deleted; "look": what each folder holds.
constexpr const char* kClients = R"py(
import imaplib, poplib, sys
action, port, user, password = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]

def show(client, mailbox):
    count = int(client.select(mailbox)[1][0])
    if not count:
        return
    kind, data = client.fetch('1:*', '(UID FLAGS BODY.PEEK[HEADER.FIELDS (SUBJECT)])')
    for item in data:
        if isinstance(item, tuple):
            flags = sorted(f.decode() for f in imaplib.ParseFlags(item[0]) if f != b'\\Recent')
            print(mailbox, item[1].decode().strip(), ' '.join(flags))

def number(client, subject):
    return client.search(None, 'SUBJECT', subject)[1][0].decode()

if action == 'pop':
    box = poplib.POP3('127.0.0.1', port, timeout=30)
    box.user(user)
    box.pass_(password)
    count = box.stat()[0]
    print('pop', count)
    for n in range(1, count + 1):
        lines = box.retr(n)[1]
        subject = [l.decode() for l in lines if l.startswith(b'Subject: ')][0]
        print('pop', n, subject)
        if subject == 'Subject: three':
            box.dele(n)
    print(box.quit().decode())
    sys.exit(0)

client = imaplib.IMAP4('127.0.0.1', port)
client.login(user, password)
if action == 'change':
    client.select('INBOX')
    one = number(client, 'one')
    print(client.store(one, '+FLAGS', '(\\Seen \\Flagged)')[0])
    print(client.store(number(client, 'two'), '+FLAGS.SILENT', '(\\Deleted)')[0])
    print('expunged', client.expunge()[1])
    print(client.create('Kept')[0])
    uid = client.fetch(one, '(UID)')[1][0].decode().split()[2].rstrip(')')
    kind, _ = client.uid('COPY', uid, 'Kept')
    code = client.response('COPYUID')[1][0].decode().split()
    print('copy', kind, code[1] == uid, code[2])
show(client, 'INBOX')
show(client, 'Kept')
if action == 'look':
    client.select('INBOX')
    original = client.fetch('1', '(BODY.PEEK[TEXT])')[1][0][1]
    client.select('Kept')
    print('same body', client.fetch('1', '(BODY.PEEK[TEXT])')[1][0][1] == original)
client.logout()
)py";

TEST_F(Flow, FlagsChangedOverImapAreWhatPop3AndARestartedImapServiceFind) {
  startConnector();
  for (const char* subject : {"one", "two", "three"})
    DropItem("[SF:example.test/alice]", "[SMTP:sender@remote.test]", SimpleMessage(subject, 3000));
  ASSERT_TRUE(WaitForEmptyQueue());
  ASSERT_EQ(MessageNames(InboxPath("alice")).size(), 3u);
  testsupport::WriteBytes(HomePath("flag_clients.py"), kClients);
  // The clients' transcript of one action against a service started anew.
  auto transcript = [](Service& service, const char* action) {
    if (!service.start()) return std::string("not started: ") + service.output();
    const testsupport::ProgramResult r = testsupport::RunProgram(
        {"/usr/bin/python3", HomePath("flag_clients.py"), action, std::to_string(service.port()), kUser, kPassword},
        HomePath(std::string("logs/flag_clients_") + action + ".out"), 60000);
    return r.exitCode == 0 ? r.output : "exit " + std::to_string(r.exitCode) + ": " + r.output;
  };

  Service imap("zvimaps");
  EXPECT_EQ(transcript(imap, "change"),
            "OK\nOK\nexpunged [b'2']\nOK\ncopy OK True 1\n"
            "INBOX Subject: one \\Flagged \\Seen\nINBOX Subject: three \n"
            "Kept Subject: one \\Flagged \\Seen\n");
  // Killed at once: what the replies said is on disk already.
  imap.kill9();

  Service pop("zvpops");
  EXPECT_EQ(transcript(pop, "pop"), "pop 2\npop 1 Subject: one\npop 2 Subject: three\n+OK Goodbye\n");
  EXPECT_EQ(0, pop.stop());
  EXPECT_EQ(MessageNames(InboxPath("alice")).size(), 1u);

  // The flags of the message POP3 left stay what IMAP made them.
  Service again("zvimaps");
  EXPECT_EQ(transcript(again, "look"),
            "INBOX Subject: one \\Flagged \\Seen\nKept Subject: one \\Flagged \\Seen\nsame body True\n");
  EXPECT_EQ(0, again.stop());
}

}  // namespace
}  // namespace flowtest
