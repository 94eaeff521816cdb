// The console's queue and mail-folder tools on files of a throw-away folder:
//   - "Email Users" to a postoffice of N mailboxes: each copy composed (the
//     body once, with an HTML alternative and an attachment; a header block
//     and a command file per copy) and written as a queue item, the message
//     and the command file each flushed and renamed into place;
//   - GetMailFolderSize over N mailboxes (an Inbox of 5 messages, a Sent
//     Items of 2 and a subfolder of the Inbox with 1): first without size
//     caches (each folder scanned, its cache written), then with them.
// Prints the total time and the rate. The folder lies below --folder
// (default /tmp) and is removed at the end.
//   queue_tools_bench [--mailboxes N] [--folder DIR]        (N = 10000)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "admin/console/base64_class.h"
#include "admin/console/mail_folder_sizes.h"
#include "admin/console/user_mail.h"
#include "platform/paths.h"
#include "testsupport/files.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

std::string numbered(const char* prefix, int i) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%05d", prefix, i);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  int mailboxes = 10000;
  std::string base = "/tmp";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--mailboxes") == 0) mailboxes = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--folder") == 0) base = argv[i + 1];
  }
  const std::string root = testsupport::FreshFolder(base + "/queue_tools_bench." + std::to_string(getpid()));

  // ---- Email Users.
  testsupport::WriteBytes(root + "/report.pdf", std::string(64 * 1024, 'r'));
  zv::console::UserMail mail;
  mail.from = "admin@example.org";
  mail.displayName = "The Administrator";
  mail.subject = "Maintenance tonight";
  mail.html = true;
  mail.message = "<html><body><p>The server is down from 22:00&nbsp;to 23:00.</p><div>Thanks</div></body></html>";
  mail.attachments = {root + "/report.pdf"};
  int encoded = 0;
  zv::console::UserMailWriter writer(mail, zv::console::postofficeInboundFolder(root + "/queues"), "example.org",
                                     [&](const std::string& path) {
                                       ++encoded;
                                       return zv::console::Base64().encodeFromFile(path);
                                     });
  std::string error;
  Clock::time_point start = Clock::now();
  for (int i = 0; i < mailboxes; ++i)
    if (!writer.write("company", numbered("user", i), error)) {
      std::fprintf(stderr, "write failed: %s\n", error.c_str());
      return 1;
    }
  double took = seconds(start);
  std::printf("Email Users to %d mailboxes: %.3f s, %.0f items/s (attachment encoded %d time(s))\n", mailboxes, took,
              mailboxes / took, encoded);

  // ---- GetMailFolderSize.
  const std::string mailroot = root + "/mail/company/MAILROOT";
  for (int i = 0; i < mailboxes; ++i) {
    const std::string box = mailroot + "/" + numbered("user", i);
    for (int m = 0; m < 5; ++m) testsupport::WriteBytes(box + "/Inbox/M" + std::to_string(m) + ".MAI", std::string(3000, 'i'));
    for (int m = 0; m < 2; ++m)
      testsupport::WriteBytes(box + "/Sent Items/S" + std::to_string(m) + ".MAI", std::string(2000, 's'));
    testsupport::WriteBytes(box + "/Inbox/Archive/A0.MAI", std::string(1000, 'a'));
  }
  auto measureAll = [&] {
    double total = 0;
    for (int i = 0; i < mailboxes; ++i) total += zv::console::getMailFolderSize(mailroot + "/" + numbered("user", i));
    return total;
  };
  start = Clock::now();
  const double scanned = measureAll();
  took = seconds(start);
  std::printf("GetMailFolderSize over %d mailboxes without caches: %.3f s, %.0f mailboxes/s (%.0f bytes)\n", mailboxes,
              took, mailboxes / took, scanned);
  start = Clock::now();
  const double cached = measureAll();
  took = seconds(start);
  std::printf("GetMailFolderSize over %d mailboxes with caches:    %.3f s, %.0f mailboxes/s (%.0f bytes)\n", mailboxes,
              took, mailboxes / took, cached);
  testsupport::RemoveTree(root);
  return 0;
}
