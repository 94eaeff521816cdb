// Tightens an existing installation: every file and folder that holds
// configuration, mail or logs (registry/, config/, data/, queues/, logs/,
// certs/, attachments/, the content filters' scratch/, quarantine/ and
// bayes/, and initial-login.txt under the installation folder)
// becomes owner only, files 0600 and folders 0700. Symbolic links are never followed, so
// a link planted inside does not hand its target's mode over; the run
// folder (pid files, locks, sockets) keeps what the service layer gives it.
#pragma once

#include <string>

namespace zv::setup {

struct ModeReport {
  int changed = 0;   // files and folders whose mode was tightened
  int failed = 0;    // that could not be tightened
  std::string firstFailure;
};

ModeReport makeOwnerOnly(const std::string& home);

}  // namespace zv::setup
