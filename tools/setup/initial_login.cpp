/*
 * Builds and maintains the private text file that tells a new user how to connect. The host and
 * port lines come from the configured ports of two entries in the service table, while the account
 * lines come from the caller. Writing creates the whole file, password included; refreshing
 * replaces just the host and port lines. Both end in the same private write, which leaves the file
 * at mode 0600. Printing copies the file to standard output, password and all.
 */
#include "tools/setup/initial_login.h"

#include <sys/stat.h>

#include <cstdio>
#include <vector>

#include "platform/paths.h"
#include "tools/setup/service_ports.h"
#include "tools/setup/start_services.h"

namespace zv::setup {
namespace {

constexpr const char* kConnectionNames[] = {"HOST", "IMAP_PORT", "IMAPS_PORT", "POP3_PORT", "POP3S_PORT"};

const ServiceProgram& service(const char* name) {
  for (const ServiceProgram& s : suiteServices())
    if (std::string(s.serviceName) == name) return s;
  // A name the table lacks yields its first entry, so the table must never be empty.
  return suiteServices().front();
}

ServicePorts portsOf(const char* serviceName) {
  const ServiceProgram& s = service(serviceName);
  return configuredPorts(*s.ports);
}

std::string connectionLines() {
  const ServicePorts imap = portsOf("ZVIMAPS");
  const ServicePorts pop = portsOf("ZVPOPS");
  std::string text = "HOST=" + imap.clientAddress() + "\n";
  text += "IMAP_PORT=" + std::to_string(imap.listenPort) + "\n";
  if (imap.alternatePort != 0) text += "IMAPS_PORT=" + std::to_string(imap.alternatePort) + "\n";
  text += "POP3_PORT=" + std::to_string(pop.listenPort) + "\n";
  if (pop.alternatePort != 0) text += "POP3S_PORT=" + std::to_string(pop.alternatePort) + "\n";
  return text;
}

// The "=" belongs to the match: "IMAP_PORT=143" counts, while "IMAP_PORT_NOTE=x" is kept as a
// foreign line.
bool isConnectionLine(const std::string& line) {
  for (const char* name : kConnectionNames)
    if (line.rfind(std::string(name) + "=", 0) == 0) return true;
  return false;
}

bool writePrivate(const std::string& file, const std::string& text, std::string& error) {
  // The temporary file takes the target's mode, so create it private first.
  const mode_t old = umask(077);
  // The umask belongs to the whole process, so it is put back straight after the write, whether or
  // not that succeeded.
  bool ok = path::writeFileAtomic(file, text);
  umask(old);
  // An existing target may have had a wider mode that the new file took over; this brings it back
  // to 0600.
  if (!ok || chmod(file.c_str(), 0600) != 0) {
    error = "cannot write " + file;
    return false;
  }
  return true;
}

}  // namespace

bool writeInitialLogin(const std::string& file, const DefaultAccount& account, std::string& error) {
  std::string text;
  text += "POSTOFFICE=" + account.postoffice + "\n";
  text += "MAILBOX=" + account.mailbox + "\n";
  text += "LOGIN=" + account.login + "\n";
  text += "PASSWORD=" + account.password + "\n";
  text += connectionLines();
  return writePrivate(file, text, error);
}

bool refreshInitialLogin(const std::string& file, std::string& error) {
  std::string old;
  if (!path::readFile(file, old)) return true;
  // The connection lines take the place of the first of the old ones; every
  // other line stays where it was.
  std::string text;
  bool placed = false;
  size_t start = 0;
  while (start < old.size()) {
    size_t end = old.find('\n', start);
    // A last line without a newline is taken up to the end and gains one, which alone makes the
    // text differ and causes a rewrite.
    std::string line = old.substr(start, end == std::string::npos ? std::string::npos : end - start);
    start = end == std::string::npos ? old.size() : end + 1;
    if (isConnectionLine(line)) {
      // Later old lines are dropped without replacement, so the line of an alternate port that is
      // now 0 disappears.
      if (!placed) text += connectionLines();
      placed = true;
      continue;
    }
    text += line + "\n";
  }
  if (!placed) text += connectionLines();
  if (text == old) return true;
  return writePrivate(file, text, error);
}

void printInitialLogin(const std::string& file) {
  std::string text;
  if (!path::readFile(file, text)) {
    std::printf("No %s: the login existed before this setup.\n", file.c_str());
    return;
  }
  std::printf("%s", text.c_str());
}

}  // namespace zv::setup
