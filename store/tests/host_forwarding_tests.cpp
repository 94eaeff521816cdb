// The folder, plain folder, command message and chunk exports as a caller
// binds them from ZVAISP.so: here on this machine, and forwarded to a
// selected host (a scripted one on loopback) as one EXEC request each.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/remote_requests.h"
#include "platform/registry.h"
#include "store/api/command_messages.h"
#include "store/api/plain_folders.h"
#include "store/files/blob_chunks.h"
#include "store/files/folder_tree.h"
#include "store/tests/store_test_home.h"

namespace zv::store {
namespace {

using storetest::Exists;
using storetest::MailRoot;

// Each host has a subkey here, named after it, holding its Address and Port; SelectHost writes
// them.
constexpr const char* kHostsKey = "Software\\Zelvane\\Zelvane\\Administration\\Hosts";

std::string Serialized(const void* bytes, int size) {
  std::vector<char> text(kRemoteAdminBufferSize);
  RemoteAdmin_Serialize(bytes, size, text.data(), static_cast<int>(text.size()));
  return text.data();
}

// Wraps a record in the form the store exchanges with a host. SIZE is the number of raw bytes, not
// the length of the serialized text: a 4 byte result as parameter 0 gives "<PARAMETER0 SIZE=4>",
// the text, then "</PARAMETER0>".
std::string Parameter(int number, const void* bytes, int size) {
  std::string n = std::to_string(number);
  return "<PARAMETER" + n + " SIZE=" + std::to_string(size) + ">" + Serialized(bytes, size) + "</PARAMETER" + n +
         ">";
}

// A remote administration host on loopback: it accepts AUTH and LOAD,
// answers PING and hands each EXEC request to the script, whose text is the
// reply. One connection at a time, as the store keeps one.
class ScriptedHost {
 public:
  using Script = std::function<std::string(const std::string& request)>;

  // The port is left at zero, so the system picks a free one and getsockname tells which. If a
  // step fails port_ stays -1, which the test checks before using it. The thread starts last, when
  // the listener is ready.
  explicit ScriptedHost(Script script) : script_(std::move(script)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(listener_, 4) == 0 &&
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~ScriptedHost() {
    // The flag is set before the sockets are shut down, so that Serve, woken from accept or recv,
    // finds it and leaves its loop. The listener is closed only after the join, when the thread no
    // longer uses it.
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    int connection = connection_.exchange(-1);
    if (connection >= 0) ::shutdown(connection, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  int Port() const { return port_; }
  // Returns a copy made under the lock, as the serving thread may still be appending.
  std::vector<std::string> ExecRequests() {
    std::lock_guard<std::mutex> guard(lock_);
    return execRequests_;
  }

 private:
  void Serve() {
    while (!stopping_) {
      // Fails once the destructor has shut the listener down, and that ends the thread.
      int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      connection_ = fd;
      std::string pending;
      char buffer[8192];
      // One recv may bring part of a request or several at once, so bytes gather in pending and a
      // request is cut off at each "</DATA>", whose 7 characters belong to it. What follows stays
      // for the next pass.
      for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
        pending.append(buffer, static_cast<size_t>(n));
        for (size_t end; (end = pending.find("</DATA>")) != std::string::npos;) {
          std::string request = pending.substr(0, end + 7);
          pending.erase(0, end + 7);
          std::string reply = Answer(request);
          ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        }
      }
      int mine = fd;
      if (connection_.compare_exchange_strong(mine, -1)) ::close(fd);
    }
  }
  std::string Answer(const std::string& request) {
    // Only EXEC requests are recorded, so a test can count calls without the connection's own
    // traffic. A request is stored before its reply is made, so a caller that has its answer also
    // finds the request in the list. The script runs outside the lock.
    if (request.find("<METHOD>EXEC</METHOD>") == std::string::npos)
      return "<DATA><STATUS>SUCCESS</STATUS></DATA>";  // AUTH, LOAD, PING
    {
      std::lock_guard<std::mutex> guard(lock_);
      execRequests_.push_back(request);
    }
    return script_(request);
  }

  Script script_;
  int listener_ = -1;
  int port_ = -1;
  // Shared between the serving thread and the destructor, hence atomic, as is the connection
  // below.
  std::atomic<bool> stopping_{false};
  std::atomic<int> connection_{-1};
  std::mutex lock_;
  std::vector<std::string> execRequests_;
  std::thread thread_;
};

// The record of parameter 1 of a request.
template <class Record>
std::unique_ptr<Record> RequestRecord(const std::string& request, int number = 1) {
  // Kept on the heap because records can be large, and zeroed so that a request without this
  // parameter gives an empty record instead of leftover bytes.
  auto record = std::make_unique<Record>();
  memset(record.get(), 0, sizeof(Record));
  std::string_view payload;
  int size = 0;
  if (zv::remote_admin::findParameter(request, number, payload, size)) {
    // The payload is a view into the request with no terminator of its own, so it is copied before
    // being passed on as a C string.
    std::string text(payload);
    RemoteAdmin_Deserialize(text.c_str(), record.get(), sizeof(Record));
  }
  return record;
}

class StoreExportRoutes : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW resolves the library's functions at load, so a missing one fails here and not in
    // the middle of a test. RTLD_LOCAL keeps its symbols out of the global scope; the tests reach
    // the exports through dlsym alone.
    library_ = dlopen(ZV_APP_DIR "/ZVAISP.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    setHost_ = Bind<int (*)(const char*)>("SetCurrentHost");
    ASSERT_NE(setHost_, nullptr);
    storetest::FreshPostoffice({"MAILROOT/m"});
  }
  void TearDown() override {
    // Must come before dlclose, since setHost_ points into the library. The checks matter because
    // TearDown runs even when an ASSERT in SetUp stopped it halfway.
    if (setHost_) setHost_("");
    if (library_) dlclose(library_);
  }
  template <typename F>
  F Bind(const char* name) {
    return reinterpret_cast<F>(dlsym(library_, name));
  }
  void SelectHost(const char* name, int port) {
    // The address and port are stored before the name is selected, so the library can find them
    // from the first call on. The port differs from run to run, as the scripted host gets a free
    // one.
    std::string key = std::string(kHostsKey) + "\\" + name;
    ASSERT_TRUE(zv::reg::setString(zv::reg::Hive::CurrentUser, key, "Address", "127.0.0.1"));
    ASSERT_TRUE(zv::reg::setDword(zv::reg::Hive::CurrentUser, key, "Port", static_cast<uint32_t>(port)));
    setHost_(name);
  }
  // The record starts zeroed, so fields not set here are empty, and snprintf cuts a text that is
  // too long to its field.
  static StoreFolderRecord Folder(const char* folderPath, const char* name) {
    StoreFolderRecord record{};
    snprintf(record.Postoffice, sizeof record.Postoffice, "P");
    snprintf(record.Mailbox, sizeof record.Mailbox, "m");
    snprintf(record.FolderPath, sizeof record.FolderPath, "%s", folderPath);
    snprintf(record.Name, sizeof record.Name, "%s", name);
    return record;
  }

  void* library_ = nullptr;
  int (*setHost_)(const char*) = nullptr;
};

TEST_F(StoreExportRoutes, EveryExportIsThere) {
  for (const char* name :
       {"StoreFolderAdd", "StoreFolderGet", "StoreFolderRemove", "StoreFolderEdit", "StoreFolderCopy",
        "StoreFolderFindFirst", "StoreFolderFindNext", "StoreFolderFindClose", "StoreFolder_GetContentsModificationDate",
        "StoreFolder_GetHierarchyModificationDate", "StoreGetDeliveredMessageCount", "FolderAdd", "FolderGet",
        "FolderRemove", "FolderEdit", "FolderFindFirst", "FolderFindNext", "FolderFindClose",
        "CommandMessageFindFirst", "CommandMessageFindNext", "CommandMessageGet", "CommandMessageSet",
        "BLOBWriteFirstChunk", "BLOBWriteNextChunk", "BLOBGetFirstChunk", "BLOBGetNextChunk", "BLOBGetSize"})
    EXPECT_NE(dlsym(library_, name), nullptr) << name;
}

TEST_F(StoreExportRoutes, LocalCallsWorkOnThisMachine) {
  auto add = Bind<int (*)(StoreFolderRecord*)>("StoreFolderAdd");
  auto findFirst = Bind<int (*)(StoreFolderRecord*)>("StoreFolderFindFirst");
  // Given in lower case on purpose: the directory made and the name listed are both "Inbox".
  StoreFolderRecord record = Folder("\\", "inbox");
  ASSERT_EQ(add(&record), 1);
  EXPECT_TRUE(std::filesystem::is_directory(MailRoot() + "/P/MAILROOT/m/Inbox"));
  // The name is left empty so that the one checked afterwards can only come from the search.
  StoreFolderRecord list = Folder("\\", "");
  ASSERT_EQ(findFirst(&list), 1);
  EXPECT_STREQ(list.Name, "Inbox");
  // A null record is refused with 0.
  EXPECT_EQ(add(nullptr), 0);
}

TEST_F(StoreExportRoutes, ARemoteCallSendsTheRecordsAndTakesBackWhatItShould) {
  ScriptedHost host([](const std::string& request) {
    if (request.find("<FUNCTION>StoreFolderFindFirst</FUNCTION>") != std::string::npos) {
      auto record = RequestRecord<StoreFolderRecord>(request);
      // The folder path that arrived is put into the name sent back, so one check on the caller's
      // side covers both directions.
      std::string name = std::string("Remote ") + record->FolderPath;
      snprintf(record->Name, sizeof record->Name, "%s", name.substr(0, 100).c_str());
      int32_t result = 1;
      return "<DATA>" + Parameter(0, &result, 4) + Parameter(1, record.get(), sizeof(StoreFolderRecord)) + "</DATA>";
    }
    // Everything else: result 7, and a changed record the caller must not take.
    auto record = RequestRecord<StoreFolderRecord>(request);
    snprintf(record->Name, sizeof record->Name, "changed");
    // A result the test would not take for an ordinary success or failure, so seeing 7 shows that
    // the host's answer was passed through.
    int32_t result = 7;
    return "<DATA>" + Parameter(0, &result, 4) + Parameter(1, record.get(), sizeof(StoreFolderRecord)) + "</DATA>";
  });
  ASSERT_GT(host.Port(), 0);
  SelectHost("storehost", host.Port());

  auto findFirst = Bind<int (*)(StoreFolderRecord*)>("StoreFolderFindFirst");
  StoreFolderRecord list = Folder("Inbox/Sub", "");
  // A search has to hand its find back, so here the record of the reply replaces the caller's.
  ASSERT_EQ(findFirst(&list), 1);
  EXPECT_STREQ(list.Name, "Remote Inbox/Sub");

  auto edit = Bind<int (*)(StoreFolderRecord*, StoreFolderRecord*)>("StoreFolderEdit");
  StoreFolderRecord from = Folder("\\", "Old");
  StoreFolderRecord to = Folder("\\", "New");
  EXPECT_EQ(edit(&from, &to), 7);
  // The reply carried "changed" in parameter 1, but an edit only sends its records, so the
  // caller's stays as it was.
  EXPECT_STREQ(from.Name, "Old");

  auto commandSet = Bind<int (*)(CommandMessage*)>("CommandMessageSet");
  auto message = std::make_unique<CommandMessage>();
  memset(message.get(), 0, sizeof(CommandMessage));
  snprintf(message->Status, sizeof message->Status, "Unsent");
  EXPECT_EQ(commandSet(message.get()), 7);

  std::vector<std::string> requests = host.ExecRequests();
  // Three calls, three EXEC requests: nothing is sent twice or split.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_NE(requests[0].find("<FUNCTION>StoreFolderFindFirst</FUNCTION>"), std::string::npos);
  // The size fixes the record's layout on the wire, 2576 bytes here and 26176 for a command
  // message below. A field added or resized would change the number and no longer match what the
  // other side expects.
  EXPECT_NE(requests[0].find("<PARAMETER1 SIZE=2576>"), std::string::npos);
  EXPECT_NE(requests[1].find("<FUNCTION>StoreFolderEdit</FUNCTION>"), std::string::npos);
  // The second record of an edit travels as parameter 2, in the order of the arguments.
  EXPECT_STREQ(RequestRecord<StoreFolderRecord>(requests[1], 2)->Name, "New");
  EXPECT_NE(requests[2].find("<PARAMETER1 SIZE=26176>"), std::string::npos);
  EXPECT_EQ(RequestRecord<CommandMessage>(requests[2])->Status, std::string("Unsent"));
  // Nothing ran here.
  EXPECT_FALSE(Exists(MailRoot() + "/P/MAILROOT/m/Inbox/Sub/_folder.xml"));
}

TEST_F(StoreExportRoutes, AHostThatCannotBeReachedGivesZeroAndTouchesNothing) {
  // This test stores no address or port for the name, so there is nothing to connect to.
  setHost_("no-such-host");
  auto add = Bind<int (*)(StoreFolderRecord*)>("StoreFolderAdd");
  auto folderAdd = Bind<int (*)(PlainFolderRecord*)>("FolderAdd");
  auto size = Bind<int (*)(BLOBChunk*)>("BLOBGetSize");
  StoreFolderRecord record = Folder("\\", "Inbox");
  EXPECT_EQ(add(&record), 0);
  PlainFolderRecord plain{};
  // The path is a real place in the local post office, so if the call fell back to this machine
  // the folder "Made" would appear there.
  snprintf(plain.Path, sizeof plain.Path, "%s", (MailRoot() + "/P").c_str());
  snprintf(plain.Name, sizeof plain.Name, "Made");
  EXPECT_EQ(folderAdd(&plain), 0);
  BLOBChunk chunk{};
  // A value set beforehand, to show that the failed call leaves the caller's chunk unchanged as
  // well as giving 0.
  chunk.Length = 5;
  EXPECT_EQ(size(&chunk), 0);
  EXPECT_EQ(chunk.Length, 5);
  EXPECT_FALSE(Exists(MailRoot() + "/P/MAILROOT/m/Inbox"));
  EXPECT_FALSE(Exists(MailRoot() + "/P/Made"));
}

}  // namespace
}  // namespace zv::store
