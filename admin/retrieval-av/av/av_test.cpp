// The antivirus preset test and its runner.
#include "admin/retrieval-av/av/av_test.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "common/program_run.h"
#include "filters/antivirus/command_line.h"
#include "platform/console/controls.h"
#include "platform/file_modes.h"
#include "platform/paths.h"

// Passed to posix_spawn, so the scanner starts with the same environment as this process.
extern "C" char** environ;

namespace zv::console::ext {
namespace {

// The standard EICAR test text, which antivirus products report as a virus although it does
// nothing harmful. The doubled backslash is a single character in the file; changing any character
// would stop scanners from recognising it.
constexpr char kTestString[] = "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";

// Owns one file descriptor and closes it on reset or destruction. Copying is disabled because two
// owners would close the same number twice, and the second close could hit a descriptor opened in
// between. A negative value means none; 0 is a valid descriptor.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// What the pipe holds now, in pieces of up to 256 bytes; false at its end.
bool drain(int fd, std::string& output) {
  char piece[256];
  // Expects a non-blocking descriptor: on a blocking one the read after the last piece would wait
  // for more output instead of returning.
  for (;;) {
    const ssize_t n = ::read(fd, piece, sizeof piece);
    if (n > 0) {
      output.append(piece, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A read of 0 means every write end is closed, so the result is false. "Nothing there now"
    // gives true, and other read errors count as the end as well.
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

// An exit with 3 gives 3; a process killed by signal 9 gives 137, as a shell reports it. That
// keeps a crash from passing as exit code 0.
int exitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

bool isFile(const std::string& path) {
  zv::path::DirEntry entry;
  return !path.empty() && zv::path::stat(path, entry) && !entry.isDirectory;
}

class frmAVTest : public Form {
 public:
  frmAVTest(const std::string& returnCode, const std::string& output)
      : Form("frmAVTest", "AV Test Results", kControls) {
    control("txtResult").setText(output);
    control("lblReturncode").setCaption(returnCode);
    onClick("cmdClose", [this] { Unload(); });
  }

 private:
  // Static because the list goes to the Form constructor, which runs before ordinary members of
  // this class exist.
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "txtResult", .kind = ControlKind::Text, .frame = {8, 8, 560, 300}, .multiLine = true, .locked = true},
      {.name = "lblReturncode", .kind = ControlKind::Label, .frame = {8, 316, 400, 16}},
      {.name = "cmdClose", .kind = ControlKind::Button, .label = "Close", .frame = {488, 312, 80, 24},
       .isDefault = true, .isCancel = true},
  };
};

}  // namespace

// Starts the program without a shell, so each argument arrives exactly as given. Only standard
// output is collected, and it is appended to what the caller's string already holds. A program
// that cannot be started gives 1, the same as one that exits with 1.
int RunAndCapture(const std::vector<std::string>& argv, const std::string& workingDirectory, std::string& output) {
  if (argv.empty() || argv[0].empty()) return 1;
  int ends[2];
  // Close-on-exec keeps both ends out of the child; the copy made on its standard output does not
  // carry the flag and stays open.
  if (::pipe2(ends, O_CLOEXEC) != 0) return 0;
  Descriptor readEnd(ends[0]), writeEnd(ends[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in the child in the order they are added. Input comes from /dev/null, so a
  // scanner that asks a question reads end of file instead of waiting.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  if (!workingDirectory.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
  // Has to come after the duplication onto standard output, because it closes everything from
  // descriptor 3 up, the original pipe ends included.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  std::vector<char*> args;
  // The pointers borrow the strings in argv, which outlive the call. The cast only satisfies the
  // parameter type; posix_spawn does not change the words.
  for (const std::string& word : argv) args.push_back(const_cast<char*>(word.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While this process held its own write end, the pipe would never report its end, even after the
  // scanner had exited.
  writeEnd.reset();
  if (failed != 0) return 1;

  ::fcntl(readEnd.get(), F_SETFL, ::fcntl(readEnd.get(), F_GETFL) | O_NONBLOCK);
  // The loop alternates between asking for the exit and emptying the pipe. Waiting for the exit
  // alone could hang: a scanner that fills the pipe blocks until someone reads.
  bool open = true;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      // What is left; a descendant that keeps the pipe open is not waited for.
      if (open) drain(readEnd.get(), output);
      return exitCodeOf(status);
    }
    if (done < 0 && errno != EINTR) return 1;
    if (open) {
      // Wakes as soon as output arrives, and after 50 ms at the latest, so that an exit without
      // output is noticed too. Once the pipe has ended, the other branch just sleeps 20 ms between
      // checks.
      pollfd watched{readEnd.get(), POLLIN, 0};
      ::poll(&watched, 1, 50);
      open = drain(readEnd.get(), output);
    } else {
      ::poll(nullptr, 0, 20);
    }
  }
}

// The inserted text appears only in 1000 and 1001 (the exit code), 1004 (the agent path) and 1006
// (the scratch folder). Codes without a case give the AV-2000 text.
std::string GetAVTestMessage(int code, const std::string& inserted) {
  switch (code) {
    case 1000:
      return "Error: AV-1000 Antivirus module returned " + inserted +
             " but no return codes were configured. Please check registry settings.";
    case 1001:
      return "Error: AV-1001 Antivirus module returned " + inserted +
             " but no return codes were configured. The test appears to have passed, but you should check registry "
             "settings for this antivirus module.";
    case 1002:
      return "Warning: AV-1002 Real Time Antivirus Protection is protecting the Zelvane Scan Directory. You should "
             "disable Real Time Protection of the Scratch directory and Zelvane Queues. The test virus used by this "
             "application could not be removed from your scratch directory because your antivirus protector "
             "prevented access to it.";
    case 1003:
      return "Warning: AV-1003 Real Time Antivirus Protection is protecting the Zelvane Scan Directory. You should "
             "disable Real Time Protection of the Scratch directory and Zelvane Queues.";
    case 1004:
      return "Error: AV-1004 Antivirus agent could not run because the path to the antivirus module is incorrect or "
             "invalid. The current path is (" + inserted + ")";
    case 1005:
      return "Error: AV-1005 Antivirus Checker Failed - Virus Not Detected";
    case 1006:
      return "Error: AV-1006 The Scratch Directory (" + inserted +
             ") configured in the registry for this antivirus application does not exist. Please check your registry "
             "settings.";
    default:
      return "Error: AV-2000 A General Error Occurred";
  }
}

// Returns 1 when the scanner detected the test file and 0 otherwise. The program and scratch
// folder are checked before anything is written; then the test file is created, the scanner run on
// it, and the result taken from the exit code or from whether the file is still there, depending
// on ExitCodeEnabled.
int32_t TestAntivirusPreset(Ui& ui, const FilterConfig& config, const std::string& preset, const std::string& host) {
  auto show = [&ui](int code, const std::string& inserted) {
    ui.MsgBox(GetAVTestMessage(code, inserted), MsgButtons::Ok, MsgIcon::Information, "Error");
  };
  const std::string agent = config.text(preset, settings::content_filter::AntivirusAgent, host);
  const std::string parameters = config.text(preset, settings::content_filter::AntivirusParameters, host);
  const int32_t exitCodeEnabled = config.number(preset, settings::content_filter::ExitCodeEnabled, host);
  int32_t inclusive = config.number(preset, settings::content_filter::ExitCodesErrorInclusive, host);
  const int32_t capture = config.number(preset, settings::content_filter::CaptureOutput, host);
  const std::string exitCodes = config.text(preset, settings::content_filter::ExitCodes, host);
  const std::string scratch = config.GetScratchDirectory(host);

  const std::string testFile = zv::path::join(scratch, kTestFileName);
  // What the filter itself would start: the command's program, taken from
  // the program folder only. One it refuses is refused here with its text.
  std::vector<std::string> command = zv::antivirus::BuildScannerCommand(parameters, agent, testFile);
  const std::string program = command.empty() ? agent : command[0];
  const zv::programs::Resolution resolved = zv::programs::ResolveProgram(program);
  if (!resolved.refusal.empty()) {
    ui.MsgBox(zv::programs::RefusalText(settings::content_filter::AntivirusAgent.name, program, resolved.refusal),
              MsgButtons::Ok, MsgIcon::Information, "Error");
    return 0;
  }
  // The message names the agent as configured, since that is the setting the user has to correct.
  if (resolved.path.empty() || !isFile(resolved.path)) {
    show(1004, agent);
    return 0;
  }
  if (!FolderExists(scratch)) {
    show(1006, scratch);
    return 0;
  }
  command[0] = resolved.path;
  // A file left over from an earlier test would make the exclusive create below fail and look like
  // real-time protection.
  zv::path::removeFile(testFile);
  {
    const int fd = zv::path::openFile(testFile, O_WRONLY | O_CREAT | O_EXCL);
    bool written = fd >= 0 && zv::path::writeAll(fd, std::string(kTestString) + "\r\n");
    // A write error may surface only at close, so a failed close counts as not written.
    if (fd >= 0 && ::close(fd) != 0) written = false;
    if (!written) show(1003, "");
  }

  std::string output;
  const int exitCode = RunAndCapture(command, scratch, output);
  const std::string codeText = std::to_string(exitCode);

  int32_t result = 0;
  if (exitCodeEnabled == 1) {
    std::vector<std::string> elements;
    if (!exitCodes.empty()) {
      size_t from = 0;
      // Splits at single blanks: "1 2" gives "1" and "2", and a double blank gives an empty
      // element, which the comparison below skips.
      for (size_t at = exitCodes.find(' '); at != std::string::npos; at = exitCodes.find(' ', from)) {
        elements.push_back(exitCodes.substr(from, at - from));
        from = at + 1;
      }
      elements.push_back(exitCodes.substr(from));
    }
    // Without configured codes the file decides: still there is a failure, gone is a pass. Either
    // way a message reports the code and the missing setting.
    if (elements.empty()) {
      if (zv::path::exists(testFile)) {
        show(1000, codeText);
        result = 0;
      } else {
        show(1001, codeText);
        result = 1;
      }
    } else {
      bool match = false;
      // With "any", every non-zero code means a detection, and the listed codes are then treated
      // as inclusive whatever the setting says.
      if (exitCodes == "any") {
        match = exitCode != 0;
        if (match) inclusive = 1;
      } else {
        // The comparison is between texts, so an element "01" does not match exit code 1.
        for (const std::string& element : elements)
          if (!element.empty() && element == codeText) match = true;
      }
      // Inclusive codes mean "virus found", otherwise they mean "nothing found". With "1 2" and
      // exit code 2 the result is 1 when inclusive is 1, and 0 when it is not.
      result = inclusive == 1 ? (match ? 1 : 0) : (match ? 0 : 1);
    }
  } else {
    // Here a scanner passes only by removing the test file; its exit code plays no part.
    if (zv::path::exists(testFile)) {
      show(1005, "");
      result = 0;
    } else {
      result = 1;
    }
  }

  // The clean-up must wait until the result is set, because the checks above read the file's
  // presence as the scanner's verdict.
  if (zv::path::exists(testFile) && !zv::path::removeFile(testFile)) show(1002, "");
  if (capture != 0) {
    frmAVTest form("Command line scanner returned: " + codeText, output);
    form.attachUi(&ui);
    ui.ShowModal(form);
  }
  return result;
}

}  // namespace zv::console::ext
