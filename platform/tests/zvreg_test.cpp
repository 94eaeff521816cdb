// The zvreg program, run as administrators and scripts run it.
#include <fcntl.h>
#include <poll.h>

#include <fstream>
#include <sstream>

#include "platform/registry.h"
#include "test_support.h"

namespace {

// Runs the zvreg program in child processes and checks its exit status, output and error text. The
// fixture gives each test an empty installation, which the child and the test process share, so a
// test can write through the program and read back through zv::reg. The statuses form a contract
// for scripts: 0 for success, 1 when something is missing or an import fails, 2 with the usage
// text for bad arguments.
struct Outcome {
  // Stays -1 when the pipes could not be made or the program was ended by a signal, so no expected
  // status matches by accident.
  int status = -1;
  std::string out;
  std::string err;
};

Outcome zvreg(const std::vector<std::string>& args) {
  int outPipe[2], errPipe[2];
  Outcome run;
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return run;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    close(outPipe[0]);
    close(errPipe[0]);
    std::vector<char*> argv;
    std::string program = ZV_APP_DIR "/zvreg";
    argv.push_back(program.data());
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and stdio buffers that fork
    // copied from the test process, which would otherwise print twice.
    _exit(127);
  }
  // The parent must drop its write ends, or read would never report the end of a stream and the
  // loop below would run into its timeout.
  close(outPipe[1]);
  close(errPipe[1]);
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open = 2;
  // Both streams are drained together, since a child that fills one pipe while the parent waits on
  // the other would stall. The loop ends once both are closed, or after ten seconds without
  // output.
  while (open > 0 && poll(fds, 2, 10000) > 0) {
    for (int i = 0; i < 2; ++i) {
      // A closed pipe may report POLLHUP without POLLIN; the read then returns 0 and retires it.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        // poll skips negative descriptors, so the other stream can go on alone.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Gives an empty string for a file that cannot be opened.
std::string readText(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

constexpr const char* kRoot = "HKLM\\SOFTWARE\\Zelvane\\Zelvane";

class ZvregTest : public ::testing::Test {
 protected:
  zvtest::TempHome home;
};

TEST_F(ZvregTest, SetGetEveryType) {
  // The \\0 in the list is a backslash and a zero as typed on a command line, which separates the
  // strings. The numbers are the largest each type holds, and 0x1e comes back in decimal as 16 +
  // 14 = 30.
  struct Case {
    const char* name;
    const char* type;
    const char* input;
    const char* printed;
  } cases[] = {
      {"Text", "sz", "C:\\Zelvane \"x\"", "C:\\Zelvane \"x\"\n"},
      {"Expand", "expand_sz", "%HOME%/x", "%HOME%/x\n"},
      {"List", "multi_sz", "one\\0two\\0three", "one\ntwo\nthree\n"},
      {"Number", "dword", "4294967295", "4294967295\n"},
      {"Hex Number", "dword", "0x1e", "30\n"},
      {"Big", "qword", "18446744073709551615", "18446744073709551615\n"},
      {"Bytes", "binary", "00,ff,1A", "00ff1a\n"},
  };
  for (const Case& c : cases) {
    Outcome set = zvreg({"set", kRoot, c.name, c.input, "--type", c.type});
    ASSERT_EQ(set.status, 0) << c.name << ": " << set.err;
    // The key is asked for in lower case although it was set in mixed case, so key lookup must
    // ignore case.
    Outcome get = zvreg({"get", "hklm\\software\\zelvane\\zelvane", c.name});
    EXPECT_EQ(get.status, 0) << c.name;
    EXPECT_EQ(get.out, c.printed) << c.name;
  }
  // Read through the library, which shows that the stored value is a real number and not just text
  // that prints alike.
  EXPECT_EQ(zv::reg::getDword(zv::reg::Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane", "Hex Number"), 30u);
  Outcome plain = zvreg({"set", kRoot, "Plain", "default type"});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(zv::reg::getValue(zv::reg::Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane", "Plain")->type,
            zv::reg::REG_SZ);
}

TEST_F(ZvregTest, ListShowsSubkeysThenValues) {
  ASSERT_EQ(zvreg({"set", std::string(kRoot) + "\\Providers", "Write Wait Timeout", "30", "--type", "dword"}).status, 0);
  ASSERT_EQ(zvreg({"set", kRoot, "Application Directory", "/opt/zelvane"}).status, 0);
  ASSERT_EQ(zvreg({"set", kRoot, "Roots", "a\\0b", "--type=multi_sz"}).status, 0);
  Outcome list = zvreg({"list", kRoot});
  EXPECT_EQ(list.status, 0);
  // Subkeys end in a backslash; values are name, type and data between tabs. A list stays on one
  // line here with \\0 between its strings, where get prints a line for each.
  EXPECT_EQ(list.out,
            "Providers\\\n"
            "Application Directory\tREG_SZ\t/opt/zelvane\n"
            "Roots\tREG_MULTI_SZ\ta\\0b\n");
}

TEST_F(ZvregTest, ExportDeleteImportRoundTrip) {
  // Covers every type, a subkey, a default value (empty name) and a number above 32 bits:
  // 1099511627776 is 2 to the 40th.
  const std::vector<std::vector<std::string>> sets = {
      {"set", kRoot, "Application Directory", "/opt/zelvane"},
      {"set", kRoot, "Expand", "%TEMP%\\x", "--type", "expand_sz"},
      {"set", kRoot, "List", "one\\0two", "--type", "multi_sz"},
      {"set", kRoot, "Count", "10", "--type", "dword"},
      {"set", kRoot, "Total", "1099511627776", "--type", "qword"},
      {"set", kRoot, "Blob", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "--type", "binary"},
      {"set", std::string(kRoot) + "\\Services\\IMAP", "Port", "143", "--type", "dword"},
      {"set", std::string(kRoot) + "\\Services\\IMAP", "", "default value"},
      {"set", "HKCU\\Software\\Zelvane\\Zelvane\\Administration\\Hosts\\Default", "Address", "127.0.0.1"},
  };
  for (const auto& args : sets) ASSERT_EQ(zvreg(args).status, 0) << args[2];

  std::string first = home.path("first.reg"), second = home.path("second.reg");
  ASSERT_EQ(zvreg({"export", "HKLM\\SOFTWARE", first}).status, 0);
  // rfind with position 0 matches only at the start, so this tests a prefix. SOFTWARE gets a
  // section although it has no values of its own.
  EXPECT_EQ(readText(first).rfind("Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\n", 0), 0u);
  // Without a value name, delete removes the key with everything below it, so the import starts
  // from nothing.
  ASSERT_EQ(zvreg({"delete", "HKLM\\SOFTWARE"}).status, 0);
  EXPECT_EQ(zvreg({"get", kRoot, "Count"}).status, 1);
  EXPECT_EQ(zvreg({"list", "HKLM\\SOFTWARE"}).status, 1);

  Outcome import = zvreg({"import", first});
  ASSERT_EQ(import.status, 0) << import.err;
  ASSERT_EQ(zvreg({"export", "HKLM\\SOFTWARE", second}).status, 0);
  // Equal bytes mean that names, types, data and order all survived the round trip.
  EXPECT_EQ(readText(first), readText(second));
  EXPECT_EQ(zvreg({"get", std::string(kRoot) + "\\Services\\IMAP", "Port"}).out, "143\n");
  // The user's hive was not part of the export and is untouched.
  EXPECT_EQ(zvreg({"get", "HKCU\\Software\\Zelvane\\Zelvane\\Administration\\Hosts\\Default", "Address"}).out,
            "127.0.0.1\n");
  Outcome toStdout = zvreg({"export", "HKLM\\SOFTWARE"});
  EXPECT_EQ(toStdout.out, readText(first));
}

TEST_F(ZvregTest, MissingAndDeletedGiveExitOne) {
  ASSERT_EQ(zvreg({"set", kRoot, "Here", "x"}).status, 0);
  EXPECT_EQ(zvreg({"get", kRoot, "Missing"}).status, 1);
  EXPECT_EQ(zvreg({"get", "HKLM\\SOFTWARE\\Nowhere", "Here"}).status, 1);
  EXPECT_EQ(zvreg({"delete", kRoot, "Missing"}).status, 1);
  // Value names ignore case too: "here" removes "Here".
  EXPECT_EQ(zvreg({"delete", kRoot, "here"}).status, 0);
  EXPECT_EQ(zvreg({"get", kRoot, "Here"}).status, 1);
  EXPECT_EQ(zvreg({"export", "HKLM\\SOFTWARE\\Nowhere"}).status, 1);
}

TEST_F(ZvregTest, BadArgumentsGiveTheUsage) {
  // 4294967296 is one more than a dword holds, and "abc" has three hex digits, which do not make
  // whole bytes.
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"frobnicate"},
      {"get", kRoot},
      {"get", "HKXX\\SOFTWARE", "v"},
      {"set", kRoot, "v", "12x", "--type", "dword"},
      {"set", kRoot, "v", "4294967296", "--type", "dword"},
      {"set", kRoot, "v", "-1", "--type", "dword"},
      {"set", kRoot, "v", "abc", "--type", "binary"},
      {"set", kRoot, "v", "x", "--type", "word"},
      {"set", kRoot, "v", "x", "--type"},
      {"list", kRoot, "extra"},
  };
  for (const auto& args : bad) {
    Outcome run = zvreg(args);
    EXPECT_EQ(run.status, 2) << (args.empty() ? "(none)" : args[0]);
    EXPECT_NE(run.err.find("usage: zvreg"), std::string::npos);
  }
  // A refused set must not leave even an empty key behind.
  EXPECT_FALSE(zv::reg::keyExists(zv::reg::Hive::LocalMachine, "SOFTWARE"));
}

TEST_F(ZvregTest, DefaultsListTheDeclaredSettingsOfAKey) {
  // Nothing has been set in this installation, so the lines come from the declared settings, not
  // from stored values.
  Outcome imap = zvreg({"defaults", "HKLM\\SOFTWARE\\Zelvane\\Zelvane\\Services\\IMAP"});
  ASSERT_EQ(imap.status, 0) << imap.err;
  EXPECT_EQ(imap.out.rfind("# the IMAP service (zvimaps)\n", 0), 0u) << imap.out;
  EXPECT_NE(imap.out.find("\nMaximum Recv Threads\tdword\t100\tconsole=32 setup=1000\tconnections served at once\n"),
            std::string::npos)
      << imap.out;
  EXPECT_NE(imap.out.find("\nInbound Server Bindings\tsz\t\"(All)\"\tconsole=\"\" setup=\"127.0.0.1\"\t"),
            std::string::npos)
      << imap.out;
  // A key of a pattern table: the W3C fields of any protocol service.
  Outcome w3c = zvreg({"defaults", "hklm\\software\\zelvane\\zelvane\\services\\POP\\Logging\\W3C"});
  ASSERT_EQ(w3c.status, 0) << w3c.err;
  EXPECT_NE(w3c.out.find("\nc-ip\tdword\t1\tconsole=0\t\n"), std::string::npos) << w3c.out;
  // With the exact key's own table after it: the POP3 service's extra field.
  EXPECT_NE(w3c.out.find("\ncs-username\tdword\t1\t-\t"), std::string::npos) << w3c.out;
  Outcome none = zvreg({"defaults", "HKLM\\SOFTWARE\\Nowhere"});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("no settings are declared"), std::string::npos) << none.err;
  EXPECT_EQ(zvreg({"defaults"}).status, 2);
}

TEST_F(ZvregTest, AFaultyImportFileIsRefusedWithItsLine) {
  std::string file = home.path("bad.reg");
  std::ofstream(file) << "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\X]\n\"v\"=dword:1\nnonsense\n";
  Outcome run = zvreg({"import", file});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("line 5"), std::string::npos) << run.err;
  // The valid lines before the faulty one must not be applied either.
  EXPECT_FALSE(zv::reg::keyExists(zv::reg::Hive::LocalMachine, "SOFTWARE\\X"));
  EXPECT_EQ(zvreg({"import", home.path("missing.reg")}).status, 1);
}

}  // namespace
