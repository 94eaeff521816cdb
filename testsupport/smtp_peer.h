// The SMTP peers of the mail-sending tests (smtp_peers.py): Debian's
// aiosmtpd ("store"), or a scripted peer named by a mode or given its
// replies as a JSON object. Each runs on 127.0.0.1 on a port the kernel
// picks and records every line it receives.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

class SmtpPeer {
 public:
  // folder: an empty folder of the test's installation for the peer's files.
  SmtpPeer(const std::string& folder, const std::string& mode);
  ~SmtpPeer();
  SmtpPeer(const SmtpPeer&) = delete;
  SmtpPeer& operator=(const SmtpPeer&) = delete;

  // "" once it listens, else what went wrong (its output).
  const std::string& startError() const { return startError_; }
  int port() const { return port_; }
  const std::string& folder() const { return folder_; }
  // Lines received so far, "<closed>" for each connection that ended.
  std::vector<std::string> transcript() const;
  // Waits until count connections have ended; false on time-out. lines:
  // the transcript then.
  bool waitClosed(int count, std::vector<std::string>& lines, int timeoutMs = 30000) const;
  // The stored message n (from 1), "" when there is none (yet).
  std::string messageBytes(int n) const;
  // The JSON text that aiosmtpd wrote beside message n, waited for.
  bool waitMessageInfo(int n, std::string& json, int timeoutMs = 30000) const;

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string folder_;
  std::string startError_;
};

}  // namespace testsupport
