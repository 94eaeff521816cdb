// Objects of a program of their own: the caller's proxies and the
// program's request loop.
#include "platform/automation/out_of_process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include "platform/automation/json_text.h"
#include "platform/automation/object_factory.h"
#include "platform/automation/request_session.h"
#include "platform/registry.h"
#include "platform/trusted_files.h"

// Lets a caller use objects that live in a separate program, and runs that program's side of the
// exchange. createServedObject starts the program with one end of a socket pair and returns a
// ServedObject, a proxy whose invoke sends a member call as one line of JSON and waits for one
// line back. Proxies from one program share a Channel, which owns the socket and the process id;
// when the last goes, the socket closes and the process is waited for. In the program,
// serveObjects reads the lines, hands them to a RequestSession and sends each reply before reading
// on.
extern char** environ;

namespace zv::automation {
namespace {

// "The remote procedure call failed": the serving process is gone.
constexpr int32_t kRemoteCallFailed = static_cast<int32_t>(0x800706BE);
// How long a program that lost its caller may take to end before it is killed.
constexpr int kEndWaitMs = 10000;

// Set by endObjectServer while a request is being handled and read by serveObjects after the reply
// went out, so the member that asks for the end still gets its answer through.
std::atomic<bool> endRequested{false};

// A stream socket may take only part of the data, so the loop goes on from what was accepted.
// MSG_NOSIGNAL turns a closed peer into a false result; without it SIGPIPE could end the process.
bool sendAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// One line (without its end) from fd; false at the end of the stream.
bool readLine(int fd, std::string& buffer, std::string& line) {
  for (;;) {
    // One read can bring less or more than a line. Whatever follows the line end stays in buffer
    // for the next call, so a caller must pass the same buffer for the same descriptor each time.
    // A last line without its end is not returned.
    size_t end = buffer.find('\n');
    if (end != std::string::npos) {
      line = buffer.substr(0, end);
      buffer.erase(0, end + 1);
      return true;
    }
    char chunk[65536];
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<size_t>(n));
  }
}

// The caller's end of one program's socket. Proxies of the objects handed
// out share it; each id the program gave is released there once no proxy
// holds it any more.
class Channel {
 public:
  Channel(int fd, pid_t pid) : fd_(fd), pid_(pid) {}
  // The socket closes before the wait: the end of the stream is what makes the program's readLine
  // return false and its loop finish.
  ~Channel() {
    ::close(fd_);
    reap();
  }
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // The lock covers the whole round trip. Requests carry no number, so a reply is matched to its
  // request only by order, and two threads' lines must not interleave.
  Json call(const Json& request) {
    std::lock_guard<std::mutex> hold(lock_);
    std::string line = writeJson(request);
    line += '\n';
    std::string reply;
    // After one failure the stream may be out of step, so broken_ stays set and later calls fail
    // at once without touching the socket.
    if (broken_ || !sendAll(fd_, line) || !readLine(fd_, buffer_, reply)) {
      broken_ = true;
      throw AutomationError(kRemoteCallFailed, kLayerSource, "The remote procedure call failed.");
    }
    auto parsed = parseJson(reply);
    if (!parsed || parsed->kind != Json::Kind::Object) {
      broken_ = true;
      throw AutomationError(kRemoteCallFailed, kLayerSource, "The remote procedure call failed.");
    }
    return std::move(*parsed);
  }

  // Counts proxies, not objects: if the program answers twice with id 2, there are two proxies and
  // holders_[2] is 2. The first letGo leaves 1 and sends nothing; the second sends the release.
  void hold(int64_t id) {
    std::lock_guard<std::mutex> guard(lock_);
    ++holders_[id];
  }
  void letGo(int64_t id) {
    {
      // The guard ends with this block because call takes the same mutex, which is not recursive;
      // sending the release from inside would deadlock.
      std::lock_guard<std::mutex> guard(lock_);
      auto found = holders_.find(id);
      if (found == holders_.end() || --found->second > 0) return;
      holders_.erase(found);
      if (broken_) return;
    }
    try {
      call(Json::object({{"op", Json::fromText("release")}, {"object", Json::fromInteger(id)}}));
    } catch (const AutomationError&) {
      // The program has ended: nothing is left to release.
    }
  }

 private:
  void reap() {
    // waitpid and kill give zero and negative ids a wider meaning (any child, a group, every
    // process), so they must not get past here.
    if (pid_ <= 0) return;
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
      int status = 0;
      pid_t done = ::waitpid(pid_, &status, WNOHANG);
      // Either the program was collected or there is no such child to wait for. An interrupted
      // wait goes on to the time check and is tried again.
      if (done == pid_ || (done < 0 && errno != EINTR)) return;
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      // The nanosecond part may be negative and then corrects the seconds: from 1.9 s to 3.1 s
      // gives 2 * 1000 - 800 = 1200 ms.
      long elapsedMs = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
      if (elapsedMs > kEndWaitMs) break;
      timespec pause{0, 2 * 1000 * 1000};
      nanosleep(&pause, nullptr);
    }
    ::kill(pid_, SIGKILL);
    // After SIGKILL the wait may block, since the process is about to end. Without it a zombie
    // would stay in the process table.
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }

  std::mutex lock_;
  int fd_;
  pid_t pid_;
  bool broken_ = false;
  std::string buffer_;
  std::map<int64_t, int> holders_;
};

class ServedObject;
Variant fromJson(const std::shared_ptr<Channel>& channel, const Json& value);
Json toJson(const std::shared_ptr<Channel>& channel, const Variant& value);

class ServedObject final : public Dispatch {
 public:
  ServedObject(std::shared_ptr<Channel> channel, int64_t id) : channel_(std::move(channel)), id_(id) {
    // Each proxy takes its hold here and gives it back in release, so the two must stay paired.
    channel_->hold(id_);
  }

  // Nothing may be thrown out of this noexcept method: failures on either side end up in error,
  // and the return value is the error's number, or 0 for success.
  int32_t invoke(std::string_view member, InvokeKind kind, std::vector<Variant>& args, Variant& result,
                 ErrorInfo& error) noexcept override {
    try {
      Json request;
      const Json object = Json::fromInteger(id_);
      const Json name = Json::fromText(std::string(member));
      // A property read with arguments does not fit "get", which has no argument list, and is sent
      // as a "call" below.
      if (kind == InvokeKind::PropertyGet && args.empty()) {
        request = Json::object({{"op", Json::fromText("get")}, {"object", object}, {"name", name}});
      } else if (kind == InvokeKind::PropertyPut) {
        if (args.size() != 1) raise(kWrongArgumentCount);
        request = Json::object(
            {{"op", Json::fromText("put")}, {"object", object}, {"name", name}, {"value", toJson(channel_, args[0])}});
      } else {
        Json list = Json::array();
        for (const Variant& a : args) list.items.push_back(toJson(channel_, a));
        request = Json::object(
            {{"op", Json::fromText("call")}, {"object", object}, {"name", name}, {"args", std::move(list)}});
      }
      Json reply = channel_->call(request);
      if (const Json* failure = reply.member("error")) {
        const Json* number = failure->member("number");
        const Json* source = failure->member("source");
        const Json* description = failure->member("description");
        // Error numbers cross as signed values: 0x800A0009 arrives as -2146828279 and becomes the
        // same int32_t again.
        error.number = number && number->isInteger ? static_cast<int32_t>(number->integer) : kRemoteCallFailed;
        error.source = source && source->kind == Json::Kind::String ? source->text : kLayerSource;
        error.description = description && description->kind == Json::Kind::String ? description->text : "";
        // A reported failure with number 0 would look like success to the caller of invoke.
        if (error.number == 0) error.number = kRemoteCallFailed;
        return error.number;
      }
      const Json* value = reply.member("result");
      result = value ? fromJson(channel_, *value) : Variant();
      // The reply lists the arguments as they stand after the call; writing them back is what
      // makes by-reference arguments work across the process border.
      if (const Json* byref = reply.member("byref"); byref && byref->kind == Json::Kind::Array)
        for (size_t i = 0; i < args.size() && i < byref->items.size(); ++i) args[i] = fromJson(channel_, byref->items[i]);
      return 0;
    } catch (const AutomationError& e) {
      error = e.info();
      return error.number;
    } catch (const std::exception& e) {
      error = {kRemoteCallFailed, kLayerSource, e.what()};
      return error.number;
    }
  }

  void release() noexcept override {
    channel_->letGo(id_);
    // This drops the proxy's share of the channel. For the last proxy that runs ~Channel, so a
    // release can take as long as the program needs to end, up to kEndWaitMs and the kill.
    delete this;
  }

  const Channel* channel() const { return channel_.get(); }
  int64_t id() const { return id_; }

 private:
  // Private, so that a proxy cannot live on the stack or be deleted without giving back its hold.
  ~ServedObject() = default;
  std::shared_ptr<Channel> channel_;
  int64_t id_;
};

Variant fromJson(const std::shared_ptr<Channel>& channel, const Json& value) {
  switch (value.kind) {
    case Json::Kind::Null: return {};
    case Json::Kind::Boolean: return Variant::boolean(value.boolean);
    case Json::Kind::String: return Variant::text(value.text);
    case Json::Kind::Number:
      // Only whole numbers in the Long range pass: 3000000000 and 2.5 both raise kOverflow.
      if (!value.isInteger || value.integer < INT32_MIN || value.integer > INT32_MAX) raise(kOverflow);
      return Variant::longValue(static_cast<int32_t>(value.integer));
    case Json::Kind::Object: {
      const Json* missing = value.member("missing");
      if (missing && missing->kind == Json::Kind::Boolean && missing->boolean) return Variant::missing();
      const Json* id = value.member("object");
      if (id && id->isInteger) return Variant::object(adopt(new ServedObject(channel, id->integer)));
      break;
    }
    case Json::Kind::Array: break;
  }
  raise(kTypeMismatch);
}

Json toJson(const std::shared_ptr<Channel>& channel, const Variant& value) {
  switch (value.type()) {
    case Variant::Type::Empty: return Json::null();
    case Variant::Type::Missing: return Json::object({{"missing", Json::fromBool(true)}});
    case Variant::Type::Integer:
    // The width is lost on the way: an Integer is written as a plain number, which reads back as a
    // Long.
    case Variant::Type::Long: return Json::fromInteger(value.rawNumber());
    case Variant::Type::Boolean: return Json::fromBool(value.rawBool());
    case Variant::Type::String: return Json::fromText(value.rawText());
    case Variant::Type::Date: return Json::fromText(value.toText());
    case Variant::Type::Object: {
      if (!value.rawObject()) return Json::null();
      // Only the program's own objects can be handed back to it.
      auto* served = dynamic_cast<ServedObject*>(value.rawObject().get());
      // Ids mean something only within one program: every session counts from 1, so a proxy of
      // another process could carry an id that names a different object here.
      if (served == nullptr || served->channel() != channel.get()) raise(kTypeMismatch);
      return Json::object({{"object", Json::fromInteger(served->id())}});
    }
  }
  return Json::null();
}

[[noreturn]] void cannotCreate(std::string_view progId, const std::string& why) {
  throw AutomationError(kCannotCreateObject, kLayerSource,
                        std::string(standardDescription(kCannotCreateObject)) + ": '" + std::string(progId) + "'" +
                            (why.empty() ? "" : " (" + why + ")"));
}

// Returns the process id, or -1 when the program could not be started. The caller keeps channelFd
// and has to close its copy.
pid_t startProgram(const std::string& program, int channelFd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Both socket ends are close-on-exec, and the duplicate is not, so descriptor 3 is the one end
  // that survives into the program. Were the caller's end inherited too, the program would never
  // see the stream end.
  posix_spawn_file_actions_adddup2(&actions, channelFd, kObjectChannelFd);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  // Signal mask and ignored signals are inherited across exec. The program starts with nothing
  // blocked and SIGPIPE at its default, whatever the calling thread had set.
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::string argument0 = program, argument1 = kEmbeddingArgument;
  char* argv[] = {argument0.data(), argument1.data(), nullptr};
  pid_t pid = -1;
  int rc = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return rc == 0 ? pid : -1;
}

}  // namespace

ObjectRef createServedObject(const std::string& configured, std::string_view progId) {
  std::string program = configured;
  if (trusted::checksCode()) {
    // A privileged process runs only what none but root could have put there.
    trusted::Opened checked = trusted::open(configured);
    if (!checked)
      cannotCreate(progId, checked.refusal.empty() ? configured + " cannot be started" : checked.refusal);
    program = checked.path;
  }
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) cannotCreate(progId, "no socket");
  // The parent's copy of ends[1] is closed right after the start. While it stayed open, a read on
  // ends[0] would not report the end of the stream when the program dies.
  pid_t pid = startProgram(program, ends[1]);
  ::close(ends[1]);
  if (pid < 0) {
    ::close(ends[0]);
    cannotCreate(progId, program + " cannot be started");
  }
  // From here the channel owns the socket and the process, so each throw below also closes the one
  // and waits for the other.
  auto channel = std::make_shared<Channel>(ends[0], pid);
  Json reply;
  try {
    reply = channel->call(
        Json::object({{"op", Json::fromText("create")}, {"progid", Json::fromText(std::string(progId))}}));
  } catch (const AutomationError&) {
    cannotCreate(progId, program + " ended");
  }
  const Json* id = reply.member("object");
  if (id == nullptr || !id->isInteger) {
    // The program's own words, when it gave any.
    const Json* failure = reply.member("error");
    const Json* description = failure ? failure->member("description") : nullptr;
    // Used as it stands: the refusal that serveObjects builds with cannotCreate already names the
    // ProgID.
    if (description && description->kind == Json::Kind::String && !description->text.empty())
      throw AutomationError(kCannotCreateObject, kLayerSource, description->text);
    cannotCreate(progId, "");
  }
  return adopt(new ServedObject(channel, id->integer));
}

bool registerProgramClass(std::string_view progId, std::string_view programPath) {
  // The ProgID becomes part of a registry key, so it is checked before the key is put together.
  if (!isValidProgId(progId)) return false;
  std::string key = std::string(kClassesKey) + "\\" + std::string(progId);
  // A class is served one way: a library value left from another
  // registration would win over the program.
  reg::deleteValue(reg::Hive::LocalMachine, key, kLibraryValue);
  return reg::setString(reg::Hive::LocalMachine, key, kProgramValue, programPath);
}

void endObjectServer() { endRequested = true; }

// The order matters: buffered output is flushed to the old standard output before descriptor 1 is
// pointed at standard error.
int serveObjects(int fd, ServedClassFactory creator) {
  // The channel is the only way out for replies.
  std::fflush(stdout);
  ::dup2(2, 1);
  signal(SIGPIPE, SIG_IGN);
  {
    RequestSession session([&creator](const std::string& progId) -> ObjectRef {
      Dispatch* object = creator ? creator(progId) : nullptr;
      // The exception becomes an error reply in RequestSession::handle, so an unknown ProgID does
      // not stop the loop; the program ends when the caller then closes the socket.
      if (object == nullptr) cannotCreate(progId, "");
      return adopt(object);
    });
    std::string buffer, line;
    while (readLine(fd, buffer, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // A blank line gets no reply at all, so a caller that waits for one line per request must
      // not send one.
      if (line.find_first_not_of(" \t") == std::string::npos) continue;
      std::string reply = session.handle(line);
      reply += '\n';
      if (!sendAll(fd, reply)) break;
      if (endRequested) break;
    }
  }
  ::close(fd);
  return 0;
}

}  // namespace zv::automation
