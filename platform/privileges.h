// Who the suite's processes run as. The run command names the
// installation's user in `Service User` under the root key; a service
// started as root binds its ports, then becomes that user (and its group)
// before it reads a client's first byte. A service started by another user
// stays that user.
//
// The tools that work on the installation (the console host, zvreg, the
// migration, directory, language, spam and diagnostics tools, zvsend, the
// automation host, the remote administration service) become the
// installation's user before they read any of its files, so that what they
// write stays the services' and what they read or follow is only what that
// user may: `Service User` when it is named, else the owner of the registry
// folder when that is not root. Without either they stay root.
//
// Once a process left root it cannot take root back: every user and group
// id is the user's, no supplementary group of root's stays, and no
// capability is kept (but the right to bind a port below 1024, when asked
// for, until endPortBinding).
#pragma once

#include <string>

namespace zv::privileges {

inline constexpr char kServiceUserSetting[] = "Service User";

// The setting's value; empty when no user is named.
std::string serviceUserName();

// Becomes the named service user when the process runs as root. True when
// the process now runs as the service user, or was never root, or no user is
// named; false (error set) when the switch failed: the caller must not serve.
bool dropToServiceUser(std::string* error = nullptr);

// A folder this process made as root before it drops: it and what root
// owns in it become the service user's at the drop, as the run, log and
// registry folders do.
void handOverAtDrop(const std::string& folder);

struct ToolDrop {
  // Keeps the right to bind a port below 1024 until endPortBinding.
  bool keepPortBinding = false;
  // A named user that does not exist leaves the process root (with a
  // warning in error) instead of failing: zvreg must be able to mend the
  // value itself.
  bool stayWhenUserMissing = false;
};

// The tools' switch (see above). True when the process runs as the
// installation's user now, or rightly stays as it is; false (error set)
// when it must not go on. error may also hold a warning on true.
bool becomeInstallationUser(std::string* error = nullptr, const ToolDrop& how = {});

// For a tool's main, before it reads anything of the installation:
// becomeInstallationUser, with its error or warning written to standard
// error as "<program>: <text>". False when the program must end (exit 1).
bool startAsInstallationUser(const char* program, const ToolDrop& how = {});

// Gives up the port binding right kept by becomeInstallationUser.
void endPortBinding();

// True once this process has left root for the service user.
bool droppedFromRoot();

}  // namespace zv::privileges
