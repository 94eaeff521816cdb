// Queue command files through the CommandMessage record: the bytes that
// CommandMessageSet writes, the lines it keeps, how CommandMessageGet finds
// its keys, the queue listing and the folders that may be named.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "store/api/command_messages.h"
#include "store/tests/store_test_home.h"

namespace zv::store {
namespace {

using storetest::Exists;
using storetest::ReadBytes;
using storetest::WriteBytes;

// Three levels below the home folder, which the "../../../" paths of the refusal test count on.
std::string Queue() { return storetest::Home() + "/queues/SF/Outgoing"; }

// The record is 26 KB: on the heap, zero-filled, as a caller hands it in.
std::unique_ptr<CommandMessage> Message(const std::string& queue, const char* id) {
  auto message = std::make_unique<CommandMessage>();
  memset(message.get(), 0, sizeof(CommandMessage));
  // snprintf cuts a text that does not fit its field and still closes it with a zero.
  snprintf(message->QueuePath, sizeof message->QueuePath, "%s", queue.c_str());
  snprintf(message->MessageID, sizeof message->MessageID, "%s", id);
  return message;
}

// Sets every field that CommandMessageSet writes except MessageID, which Message has already set.
// DomainName stays empty, and the -1 shows that negative numbers pass through unchanged.
void Fill(CommandMessage& message) {
  snprintf(message.Recipients, sizeof message.Recipients, "[SF:P/a];[SF:P/b]");
  snprintf(message.Server, sizeof message.Server, "mx.example.com");
  snprintf(message.Sender, sizeof message.Sender, "[SMTP:s@example.com]");
  message.Retries = 2;
  message.NextSendTime = 1700000000;
  message.TimeAcquired = -1;
  snprintf(message.Priority, sizeof message.Priority, "Normal");
  snprintf(message.Status, sizeof message.Status, "Unsent");
}

class CommandMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    storetest::MakeFolder(storetest::Home() + "/queues");
    // Removing the whole queue lets each test start without command files, which the listing test
    // needs for its exact list.
    std::filesystem::remove_all(Queue());
    storetest::MakeFolder(Queue());
  }
};

TEST_F(CommandMessages, SetWritesTheNineKeysWithCrLf) {
  auto message = Message(Queue(), "0123.MAI");
  Fill(*message);
  ASSERT_EQ(CommandMessageSet(*message), 1);
  // A new file gets the keys in this fixed order, each line closed with CR LF. DomainName is not
  // among them.
  EXPECT_EQ(ReadBytes(Queue() + "/0123.MAI"),
            "Recipients=[SF:P/a];[SF:P/b]\r\n"
            "Server=mx.example.com\r\n"
            "Sender=[SMTP:s@example.com]\r\n"
            "Retries=2\r\n"
            "NextSendTime=1700000000\r\n"
            "TimeAcquired=-1\r\n"
            "MessageID=0123.MAI\r\n"
            "Priority=Normal\r\n"
            "Status=Unsent\r\n");

  // Read back: the written fields; DomainName keeps the caller's value and
  // Server is not read.
  auto back = Message(Queue(), "0123.MAI");
  // The file holds no DomainName line, so this value has to survive the read.
  snprintf(back->DomainName, sizeof back->DomainName, "callers.example");
  ASSERT_EQ(CommandMessageGet(*back), 1);
  EXPECT_STREQ(back->Recipients, "[SF:P/a];[SF:P/b]");
  EXPECT_STREQ(back->Sender, "[SMTP:s@example.com]");
  EXPECT_EQ(back->Retries, 2);
  EXPECT_EQ(back->NextSendTime, 1700000000);
  EXPECT_EQ(back->TimeAcquired, -1);
  EXPECT_STREQ(back->MessageID, "0123.MAI");
  EXPECT_STREQ(back->Priority, "Normal");
  EXPECT_STREQ(back->Status, "Unsent");
  EXPECT_STREQ(back->DomainName, "callers.example");
  EXPECT_STREQ(back->Server, "");
}

TEST_F(CommandMessages, SetKeepsTheLinesItDoesNotWrite) {
  // Mixes lines that are replaced (Recipients and the first Status), a repeated Status, foreign
  // keys, and a last line without a line end.
  WriteBytes(Queue() + "/in.MAI",
             "CommandType=NDR\r\n"
             "Status=Delivering\r\n"
             "Recipients=[SF:P/old]\r\n"
             "DomainName=example.com\r\n"
             "Subject=Re: Status=Sent\r\n"
             "Status=Stale\r\n"
             "User=someone");
  auto message = Message(Queue(), "in.MAI");
  Fill(*message);
  ASSERT_EQ(CommandMessageSet(*message), 1);
  // Replaced lines keep their place, the second Status is dropped, and keys the file lacked follow
  // at the end in the usual order. The Subject line stays, since its "Status=" is not at the start
  // of a line. "User=someone" gets its CR LF before anything is appended.
  EXPECT_EQ(ReadBytes(Queue() + "/in.MAI"),
            "CommandType=NDR\r\n"
            "Status=Unsent\r\n"
            "Recipients=[SF:P/a];[SF:P/b]\r\n"
            "DomainName=example.com\r\n"
            "Subject=Re: Status=Sent\r\n"
            "User=someone\r\n"
            "Server=mx.example.com\r\n"
            "Sender=[SMTP:s@example.com]\r\n"
            "Retries=2\r\n"
            "NextSendTime=1700000000\r\n"
            "TimeAcquired=-1\r\n"
            "MessageID=in.MAI\r\n"
            "Priority=Normal\r\n");
}

TEST_F(CommandMessages, GetTakesKeysAtTheStartOfALineOnly) {
  // An expected "caller" or 7 means that the file gave no such key and the read left the caller's
  // value alone.
  struct Case {
    const char* name;
    const char* file;
    const char* status;  // expected Status
    const char* sender;  // expected Sender
    int32_t retries;
  };
  // In the last case 15 characters of the text remain, which with the closing zero makes a field
  // of 16 bytes.
  const std::vector<Case> cases = {
      {"a later line wins", "AuthenticationStatus=1\r\nStatus=Deferred\r\nStatus=Unsent\r\n", "Unsent", "caller", 7},
      {"a key inside another key is no key", "AuthenticationStatus=1\r\n", "caller", "caller", 7},
      {"a key inside a value is no key", "Status=Unsent\r\nSubject=Status=Sent\r\n", "Unsent", "caller", 7},
      {"the last line keeps its last character", "Sender=[SMTP:a@b.c]", "caller", "[SMTP:a@b.c]", 7},
      {"LF line ends are read too", "Sender=x\nRetries=3\n", "caller", "x", 3},
      {"numbers are read as a decimal prefix", "Retries=12abc\r\n", "caller", "caller", 12},
      {"no number reads as 0", "Retries=abc\r\n", "caller", "caller", 0},
      {"texts are cut to their field", "Status=UnsentButMuchTooLong\r\n", "UnsentButMuchTo", "caller", 7},
  };
  for (const Case& c : cases) {
    WriteBytes(Queue() + "/x.MAI", c.file);
    auto message = Message(Queue(), "x.MAI");
    // The caller's values are set again for every case; on a zeroed record, a field left alone
    // would look like one that was read as empty.
    snprintf(message->Status, sizeof message->Status, "caller");
    snprintf(message->Sender, sizeof message->Sender, "caller");
    message->Retries = 7;
    ASSERT_EQ(CommandMessageGet(*message), 1) << c.name;
    EXPECT_STREQ(message->Status, c.status) << c.name;
    EXPECT_STREQ(message->Sender, c.sender) << c.name;
    EXPECT_EQ(message->Retries, c.retries) << c.name;
  }

  // Longer than the field: 23999 characters and the closing zero fill its 24000 bytes. The rest of
  // the line is skipped, so the Status behind it is still found at the start of its own line.
  std::string recipients(30000, 'r');
  WriteBytes(Queue() + "/long.MAI", "Recipients=" + recipients + "\r\nStatus=Unsent\r\n");
  auto message = Message(Queue(), "long.MAI");
  ASSERT_EQ(CommandMessageGet(*message), 1);
  EXPECT_EQ(std::string(message->Recipients), std::string(23999, 'r'));
  EXPECT_STREQ(message->Status, "Unsent");

  // A missing file is reported as 0.
  EXPECT_EQ(CommandMessageGet(*Message(Queue(), "missing.MAI")), 0);
}

TEST_F(CommandMessages, SetRefusesWhatWouldChangeOtherLinesOrFiles) {
  const std::string original = "Status=Delivering\r\n";
  WriteBytes(Queue() + "/item.MAI", original);
  // A value with a line break would add a line (a Status of its own) to the file.
  auto message = Message(Queue(), "item.MAI");
  Fill(*message);
  snprintf(message->Sender, sizeof message->Sender, "x\r\nStatus=Sent");
  // The whole call is refused before the file is touched; the other eight values are not written
  // either.
  EXPECT_EQ(CommandMessageSet(*message), 0);
  EXPECT_EQ(ReadBytes(Queue() + "/item.MAI"), original);

  // A file that cannot be written is a failure.
  auto nowhere = Message(Queue() + "/Missing", "item.MAI");
  Fill(*nowhere);
  EXPECT_EQ(CommandMessageSet(*nowhere), 0);
  // The missing queue folder is not created on the way.
  EXPECT_FALSE(Exists(Queue() + "/Missing"));

  // Queue folders lie below the connector root; item names are one component.
  std::string outside = storetest::FreshFolder("queue-outside");
  // The second path begins inside the connector root but climbs three levels, from Outgoing over
  // SF and queues to the home folder, and then down into work. The third hides the same climb in
  // the item name. An empty item name is refused as well.
  for (const auto& [queue, id] : std::vector<std::pair<std::string, const char*>>{
           {outside, "item.MAI"},
           {Queue() + "/../../../work/queue-outside", "item.MAI"},
           {Queue(), "../../../work/queue-outside/item.MAI"},
           {Queue(), ""}}) {
    auto refused = Message(queue, id);
    Fill(*refused);
    EXPECT_EQ(CommandMessageSet(*refused), 0) << queue << " " << id;
    EXPECT_EQ(CommandMessageGet(*refused), 0) << queue << " " << id;
  }
  // None of the refused writes reached the outside folder by another spelling of its path.
  EXPECT_FALSE(Exists(outside + "/item.MAI"));
}

TEST_F(CommandMessages, FindListsTheQueuesCommandFiles) {
  // Of these, the .txt file must not be listed.
  for (const char* name : {"B.MAI", "a.mai", "c.txt"}) WriteBytes(Queue() + "/" + name, "Status=Unsent\r\n");
  storetest::MakeFolder(Queue() + "/Messages");
  // A folder with a matching name is not a command file.
  storetest::MakeFolder(Queue() + "/d.MAI");
  // A listing needs only the queue; the empty MessageID that get and set refuse is filled in by
  // each find.
  auto message = Message(Queue(), "");
  std::vector<std::string> names;
  for (int found = CommandMessageFindFirst(*message); found; found = CommandMessageFindNext(*message))
    names.push_back(message->MessageID);
  // Both the extension and the order ignore case: by byte value, "B.MAI" would come before
  // "a.mai".
  EXPECT_EQ(names, (std::vector<std::string>{"a.mai", "B.MAI"}));
  // Asking again after the end still gives 0.
  EXPECT_EQ(CommandMessageFindNext(*message), 0);

  // An empty folder, a missing one and one outside the connector root all give 0.
  EXPECT_EQ(CommandMessageFindFirst(*Message(Queue() + "/Messages", "")), 0);
  EXPECT_EQ(CommandMessageFindFirst(*Message(Queue() + "/Nowhere", "")), 0);
  EXPECT_EQ(CommandMessageFindFirst(*Message("/etc", "")), 0);
}

}  // namespace
}  // namespace zv::store
