// Running the machine's transfer agent.
#include "connectors/router/remote_handoff.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/paths.h"

// The program is started with this process's own environment.
extern char** environ;

namespace zv::router {
namespace {

using Clock = std::chrono::steady_clock;

// What is kept of the program's output for the reason.
constexpr size_t kOutputLimit = 4096;

// Makes the output fit for a one-line reason: cut at the first line end, control characters turned
// into blanks, at most 300 bytes. Output that starts with a line end gives an empty text.
std::string firstLine(const std::string& output) {
  const size_t end = output.find_first_of("\r\n");
  std::string line = output.substr(0, end);
  for (char& c : line)
    if (static_cast<unsigned char>(c) < ' ') c = ' ';
  return line.substr(0, 300);
}

// One run has one exit status for all its recipients, so they share its outcome and reason.
std::vector<RecipientOutcome> allOf(const std::vector<std::string>& recipients, Outcome outcome,
                                    const std::string& reason) {
  std::vector<RecipientOutcome> outcomes;
  for (const std::string& address : recipients) outcomes.push_back({address, outcome, reason});
  return outcomes;
}

}  // namespace

// Splits on blanks and tabs alone. Quotes have no meaning, so a quoted text with a blank in it
// becomes two words.
std::vector<std::string> SplitWords(const std::string& text) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < text.size()) {
    const size_t start = text.find_first_not_of(" \t", at);
    if (start == std::string::npos) break;
    const size_t end = text.find_first_of(" \t", start);
    words.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    at = end == std::string::npos ? text.size() : end;
  }
  return words;
}

// Starts the program once for all recipients with the message as its standard input, gathers what
// it prints until the output ends or time runs out, then reaps it and turns its exit status into
// outcomes. Trouble on this side, such as a failed start, a timeout or a signal, defers every
// recipient.
std::vector<RecipientOutcome> SendThroughSendmail(const SendmailCommand& command, const std::string& sender,
                                                  const std::vector<std::string>& recipients,
                                                  const std::string& messageFile) {
  if (command.program.empty() || command.program[0] != '/')
    return allOf(recipients, Outcome::Deferred, "the sendmail program is not an absolute path");
  // Close-on-exec here and on the pipe keeps these descriptors out of the program; the copies made
  // by dup2 below do not carry the flag and stay open as 0, 1 and 2.
  const int input = ::open(zv::path::resolve(messageFile).c_str(), O_RDONLY | O_CLOEXEC);
  if (input < 0) return allOf(recipients, Outcome::Deferred, "the message file cannot be read");
  int output[2];
  if (::pipe2(output, O_CLOEXEC) != 0) {
    ::close(input);
    return allOf(recipients, Outcome::Deferred, "no pipe for the sendmail program");
  }

  std::vector<std::string> words{command.program};
  words.insert(words.end(), command.arguments.begin(), command.arguments.end());
  // -i keeps a line with a single dot from ending the message, an empty sender is passed as the
  // null sender "<>", and "--" ends the options, so no recipient is read as one.
  words.insert(words.end(), {"-i", "-f", sender.empty() ? "<>" : sender, "--"});
  words.insert(words.end(), recipients.begin(), recipients.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of words, which must not change or go away before the
  // program is started.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input, 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  posix_spawn_file_actions_adddup2(&actions, output[1], 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A group of its own, so a program that outlives its time goes with the
  // helpers it started.
  posix_spawnattr_setpgroup(&attributes, 0);
  // A signal ignored in this process would stay ignored in the program, so both are set back to
  // their default action.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  // Returns the error number itself rather than setting errno, hence strerror(spawned) below.
  const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(input);
  ::close(output[1]);
  if (spawned != 0) {
    ::close(output[0]);
    return allOf(recipients, Outcome::Deferred,
                 "the sendmail program " + command.program + " cannot be started: " + std::strerror(spawned));
  }

  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(command.timeoutSeconds);
  std::string printed;
  bool timedOut = false;
  // The read sees the end only when every copy of the write end is closed, which is why this
  // process closed its own first. A helper that keeps the output open after the program exits
  // holds this loop until the deadline.
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    pollfd ready{output[0], POLLIN, 0};
    const int n = ::poll(&ready, 1, static_cast<int>(left > 1000 ? 1000 : left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) continue;
    char buffer[1024];
    const ssize_t got = ::read(output[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    // Output past the limit is still read and dropped, as a full pipe would block the program. The
    // size is tested before the append, so printed can pass the limit by up to one buffer: 4095 +
    // 1024 = 5119 bytes.
    if (printed.size() < kOutputLimit) printed.append(buffer, static_cast<size_t>(got));
  }
  ::close(output[0]);
  // The output has ended; the program gets what is left of its time to exit.
  int status = 0;
  // Asks without blocking and sleeps 5 ms between tries, so a program that closed its output but
  // does not exit is still held to the deadline.
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return allOf(recipients, Outcome::Deferred, "the sendmail program could not be waited for");
    // The negative pid in the kill below reaches the whole group set up before the start, helpers
    // included.
    if (timedOut || Clock::now() >= deadline) {
      ::kill(-pid, SIGKILL);
      // SIGKILL cannot be caught, so this wait may block; it collects the status so that no zombie
      // stays behind.
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return allOf(recipients, Outcome::Deferred,
                   "the sendmail program did not finish within " + std::to_string(command.timeoutSeconds) +
                       " seconds");
    }
    ::usleep(5000);
  }
  const std::string said = firstLine(printed);
  // Tested first, because WEXITSTATUS has a meaning only for a program that exited by itself.
  if (WIFSIGNALED(status))
    return allOf(recipients, Outcome::Deferred,
                 "the sendmail program ended on signal " + std::to_string(WTERMSIG(status)));
  const int code = WEXITSTATUS(status);
  if (code == 0) return allOf(recipients, Outcome::Sent, "handed to " + command.program);
  const std::string reason =
      "sendmail exit status " + std::to_string(code) + (said.empty() ? std::string() : ": " + said);
  // These three statuses fail the recipients for good. Any other non-zero one, 75 or 127 for
  // example, leaves them deferred.
  const bool permanent = code == 65 || code == 67 || code == 68;
  return allOf(recipients, permanent ? Outcome::Failed : Outcome::Deferred, reason);
}

}  // namespace zv::router
