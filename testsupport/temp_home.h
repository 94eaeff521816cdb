// A throw-away installation: a fresh folder below /tmp that ZELVANE_HOME,
// ZELVANE_REGISTRY, ZELVANE_RUN_DIR and ZELVANE_EVENT_LOG point into. Make
// it before anything reads those variables (a function-local static or a
// namespace-scope object does that), and it goes again when the process
// that made it ends; forked children leave it alone.
#pragma once

#include <sys/types.h>

#include <initializer_list>
#include <string>

namespace testsupport {

// A new empty folder /tmp/<prefix>-XXXXXX; aborts when it cannot be made.
// It is removed with what it holds when the process that made it exits, if
// the test has not removed it before.
std::string MakeTempFolder(const std::string& prefix);

// Points the installation variables at home: <home>/registry, <home>/run and
// eventLog (<home>/logs/events.log when empty), and name look-ups at a
// resolver configuration without servers unless one is set. Makes no folders.
void PointInstallationAt(const std::string& home, const std::string& eventLog = "");

class TempHome {
 public:
  // Makes the folder with the subfolders given and points the installation
  // at it. With keepVariable set in the environment the folder stays, for
  // looking at after a failed run.
  explicit TempHome(const std::string& prefix,
                    std::initializer_list<const char*> folders = {"registry", "run", "logs"},
                    const char* keepVariable = nullptr);
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::string& root() const { return root_; }
  std::string path(const std::string& relative) const { return root_ + "/" + relative; }

 private:
  std::string root_;
  std::string keepVariable_;
  pid_t owner_;
};

}  // namespace testsupport
