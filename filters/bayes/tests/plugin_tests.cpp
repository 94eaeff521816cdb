// The Bayesian plug-in through a small host that loads ZVFLTBAYES by name
// and calls its three entries as the transfer agent's filter does. Each test
// loads the library afresh in a child process, since the plug-in reads its
// markup switch when it is loaded and keeps one dictionary per process.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "bayes_test_support.h"
#include "common/registry_access.h"
#include "filters/bayes/bayes_settings.h"
#include "connectors/filterengine/filter_plugin.h"
#include "platform/loader.h"
#include "platform/registry.h"
#include "testsupport/processes.h"

using namespace zv::bayes;
using bayes_tests::TestFolder;

namespace {

// Holds the loaded library and its three entry points. Nothing here unloads the library, so its
// state lasts until the child process ends, and one host sees the effect of every earlier call
// made through it.
struct PluginHost {
  zv::loader::LibraryHandle library = nullptr;
  BayesianPluginCall initialize = nullptr;
  BayesianPluginCall execute = nullptr;
  BayesianPluginCall cleanUp = nullptr;

  // A failed load returns early with the three pointers still null, and a missing entry is
  // expected to leave its own pointer null. Bound() must therefore be asked before any call goes
  // through them.
  PluginHost() {
    library = zv::loader::load("ZVFLTBAYES.DLL", ZV_APP_DIR);
    if (!library) return;
    initialize = reinterpret_cast<BayesianPluginCall>(zv::loader::symbol(library, "Initialize"));
    execute = reinterpret_cast<BayesianPluginCall>(zv::loader::symbol(library, "Execute"));
    cleanUp = reinterpret_cast<BayesianPluginCall>(zv::loader::symbol(library, "CleanUp"));
  }
  bool Bound() const { return initialize && execute && cleanUp; }
  int Initialize(const std::string& request) {
    // The buffer and length only satisfy the shared call signature; what the plug-in writes there
    // is dropped and just the return value is handed back. The size argument is 0 here, while
    // Execute passes the real request size.
    char buffer[1024] = "";
    int length = 0;
    return initialize(request.c_str(), 0, buffer, &length);
  }
  // The result text; length receives what the plug-in reported (-1 when it
  // wrote none).
  std::string Execute(const std::string& request, int* length = nullptr) {
    // The preset text and the preset -1 make a call that writes nothing show up in the comparison
    // instead of passing for an empty result.
    char buffer[1024] = "untouched";
    int reported = -1;
    // The entry has to return 1 for failing requests too, so a failure can be told from a score by
    // the result text alone.
    EXPECT_EQ(1, execute(request.c_str(), static_cast<int>(request.size()), buffer, &reported));
    if (length) *length = reported;
    return buffer;
  }
  int CleanUp() { return cleanUp(nullptr, 0, nullptr, nullptr); }
};

// Runs body in a child of its own with a fresh library; its output comes
// back for the parent to look at.
std::string inChild(const std::string& folder, const std::function<void(PluginHost&)>& body) {
  // Variables that body changes are changed in the child only. What reaches the parent is the exit
  // code, the captured output, and whatever was left in files and the registry.
  testsupport::ChildOutcome outcome = testsupport::RunInChild(
      [&] {
        PluginHost host;
        EXPECT_TRUE(host.Bound()) << zv::loader::lastErrorText();
        // Without all three entries the body would call through a null pointer, so it is skipped
        // and the failed expectation above it reports the loader's error.
        if (host.Bound()) body(host);
        // Expectations that fail in the child are recorded there and unknown to the parent. The
        // exit code carries them across, and the parent then prints the child's output as the
        // explanation.
        return ::testing::Test::HasFailure() ? 1 : 0;
      },
      folder + "/child-output.txt");
  EXPECT_EQ(0, outcome.exitCode) << outcome.output;
  return outcome.output;
}

// Clears the settings key only. Tests that look for absent counters have to delete the counters
// key themselves.
void freshSettings() { zv::reg::deleteKey(zv::reg::Hive::LocalMachine, kFilterSettingsKey); }

void setDword(const char* name, uint32_t value) { WriteRegistryDword(kFilterSettingsKey, name, value); }
void setString(const char* name, const std::string& value) {
  WriteRegistryString(kFilterSettingsKey, name, value.c_str());
}
// -1 when absent.
long readDword(const char* key, const char* name) {
  uint32_t value = 0;
  return ReadRegistryDword(key, name, &value) ? static_cast<long>(value) : -1;
}

// With no command file the CMDFILE element is still sent, only empty.
std::string request(const std::string& message, const std::string& command = "") {
  return "<FILENAME>" + message + "</FILENAME><CMDFILE>" + command + "</CMDFILE>";
}

// The values of every header line of that name, in order.
std::vector<std::string> headerValues(const std::string& path, const std::string& name) {
  std::string text = testsupport::ReadBytes(path);
  // Without a blank line find gives npos and the whole text counts as header. Otherwise the cut
  // drops the line end of the last header line, which is why the loop falls back to head.size().
  std::string head = text.substr(0, text.find("\r\n\r\n"));
  std::vector<std::string> values;
  size_t from = 0;
  while (from < head.size()) {
    size_t end = head.find("\r\n", from);
    if (end == std::string::npos) end = head.size();
    std::string line = head.substr(from, end - from);
    // The comparison respects letter case, so a header spelled in lower case is not found under
    // its mixed-case name. One test relies on this to tell a planted line from the plug-in's own.
    if (line.compare(0, name.size() + 2, name + ": ") == 0) values.push_back(line.substr(name.size() + 2));
    from = end + 2;
  }
  return values;
}

// For "<SP>40.000000</SP>" the 4 skips the opening tag and the result is "40.000000". A FAIL
// result has no such element and gives an empty string, which std::stod would reject with an
// exception.
std::string spOf(const std::string& result) {
  size_t at = result.find("<SP>");
  return at == std::string::npos ? "" : result.substr(at + 4, result.find("</SP>") - at - 4);
}

// The first number in each row is the spam count and the second the ham count, with the totals in
// the Token row: 10 spam and 20 ham messages. For "cheap" that is 9/10 against 1/20, a probability
// of 0.9 / 0.95, about 0.947.
const char* const kSpamDictionary =
    "Token\t10\t20\r\ncheap\t9\t1\r\npills\t8\t1\r\nmeeting\t1\t15\r\nagenda\t1\t12\r\n";

}  // namespace

TEST(BayesPlugin, ResultTextsBeforeAndAfterInitialize) {
  std::string folder = TestFolder("plugin-results");
  freshSettings();
  // Training is asked for, but until Initialize the plug-in keeps its
  // defaults: no training, no counters.
  setDword("Bayesian Training Mode", 1);
  // Together with the sender in the command file below, this makes the message one that training
  // would learn as ham. The missing counters and training output therefore show that training was
  // off, not that the message did not qualify.
  setString("Good Mail Addresses", "*boss@x.test*");
  zv::reg::deleteKey(zv::reg::Hive::LocalMachine, kFilterCountersKey);
  std::string message = folder + "/m.mai";
  testsupport::WriteBytes(message, "From: a@b.test\r\nSubject: cheap pills\r\n\r\ncheap pills today\r\n");
  std::string command = folder + "/m.cmd";
  testsupport::WriteBytes(command, "Sender=[SMTP:boss@x.test]\r\nAuthenticationStatus=1\r\n");

  std::string output = inChild(folder, [&](PluginHost& host) {
    int length = 0;
    std::string result = host.Execute(request(message, command), &length);
    EXPECT_EQ("40.000000", spOf(result)) << result;
    EXPECT_EQ(static_cast<int>(result.size()), length);
    // The header is written even before Initialize, and holds the same text as the SP element.
    EXPECT_EQ(std::vector<std::string>{"40.000000"}, headerValues(message, "X-ZV-Bayesian"));
    EXPECT_EQ(-1, readDword(kFilterCountersKey, "Bayesian Dictionary Current Ham"));

    std::string longPath = folder;
    // Builds a path of exactly 1,023 characters from components of at most 200. A folder of 30
    // characters grows by 201 a round to 834, and the file name then takes 1023 - 834 - 1 = 188
    // characters.
    while (longPath.size() + 201 < 1023) {
      longPath += "/" + std::string(200, 'd');
      testsupport::MakeFolder(longPath);
    }
    longPath += "/" + std::string(1023 - longPath.size() - 1, 'f');
    testsupport::WriteBytes(longPath, "From: a@b.test\r\n\r\ncheap\r\n");
    EXPECT_EQ("40.000000", spOf(host.Execute(request(longPath))));
    struct Case {
      std::string request;
      std::string expected;
    };
    const Case cases[] = {
        {"", "<RESULT>FAIL</RESULT>"},
        {"<CMDFILE>" + command + "</CMDFILE>", "<RESULT>FAIL</RESULT>"},
        {request(folder + "/missing.mai"), "<RESULT>FAIL</RESULT>"},
        // Too long for the plug-in's buffer: not cut down to the file its
        // first 1,023 characters name.
        {request(longPath + "x"), "<RESULT>FAIL</RESULT>"},
    };
    for (const Case& c : cases) {
      EXPECT_EQ(c.expected, host.Execute(c.request, &length)) << c.request;
      // 21 is the length of the FAIL text without a terminating zero: 8 + 4 + 9 characters.
      EXPECT_EQ(21, length) << c.request;
    }

    // No name and no default dictionary: an empty, loaded dictionary.
    setDword("Bayesian Training Mode", 0);
    // Training is switched off first because Initialize is the call that takes up the settings,
    // and the parent later expects no training output at all.
    EXPECT_EQ(1, host.Initialize(""));
    EXPECT_EQ("40.000000", spOf(host.Execute(request(message))));
    // Now 0 instead of -1: once a dictionary counts as loaded its totals are published, even when
    // it is empty.
    EXPECT_EQ(0, readDword(kFilterCountersKey, "Bayesian Dictionary Current Ham"));
    EXPECT_EQ(0, readDword(kFilterCountersKey, "Bayesian Dictionary Current Spam"));
    EXPECT_EQ(1, host.CleanUp());
  });
  EXPECT_EQ(output.find("Training:"), std::string::npos) << output;
  EXPECT_NE(output.find("Loading Dictionary...\n"), std::string::npos) << output;
}

TEST(BayesPlugin, ScoreHeaderCountersAndMarkup) {
  std::string folder = TestFolder("plugin-header");
  std::string dictionary = folder + "/dictionary.txt";
  testsupport::WriteBytes(dictionary, kSpamDictionary);
  std::string message = folder + "/m.mai";
  // The leading line end doubles as the blank line that closes the header, so the header lines in
  // front of it need no extra one.
  const std::string body = "\r\ncheap pills cheap pills\r\n";
  // A score line the sender planted (in another letter case) is replaced.
  const std::string original = "From: a@b.test\r\nx-zv-bayesian: 0.000000\r\nSubject: offer\r\n" + body;

  struct Case {
    const char* what;
    uint32_t markup, reporting;
    bool byDefault;  // the dictionary named by the default setting
  };
  const Case cases[] = {
      {"named dictionary", 1, 1, false},
      {"default dictionary", 1, 1, true},
      {"markup and counters off", 0, 0, false},
  };
  for (const Case& c : cases) {
    freshSettings();
    // Each round starts without counters; otherwise the 10 and 20 of the earlier rounds would
    // still be there when the last round expects none.
    zv::reg::deleteKey(zv::reg::Hive::LocalMachine, kFilterCountersKey);
    setDword("Bayesian Markup Status", c.markup);
    setDword("Bayesian Reporting Mode", c.reporting);
    if (c.byDefault) setString("Bayesian Filtering Default Dictionary", dictionary);
    testsupport::WriteBytes(message, original);
    inChild(folder, [&](PluginHost& host) {
      host.Initialize(c.byDefault ? "" : "<FILENAME>" + dictionary + "</FILENAME>");
      std::string result = host.Execute(request(message));
      std::string sp = spOf(result);
      // "cheap" at about 0.947 and "pills" at 0.8 / 0.85, about 0.941, combine to roughly 0.997,
      // well above the bound. Without a loaded dictionary the score would be the neutral 40.
      EXPECT_GT(std::stod(sp), 90.0) << c.what << " " << result;
      if (c.markup) {
        EXPECT_EQ(std::vector<std::string>{sp}, headerValues(message, "X-ZV-Bayesian")) << c.what;
        EXPECT_EQ(std::vector<std::string>{}, headerValues(message, "x-zv-bayesian")) << c.what;
        std::string text = testsupport::ReadBytes(message);
        // Skipping 2 of the 4 characters found keeps the second line end, with which body begins.
        // The body must come through the header rewrite unchanged.
        EXPECT_EQ(body, text.substr(text.find("\r\n\r\n") + 2)) << c.what;
      } else {
        // With markup off the file is not touched at all, so even the planted score line stays.
        EXPECT_EQ(original, testsupport::ReadBytes(message)) << c.what;
      }
      long expectedSpam = c.reporting ? 10 : -1, expectedHam = c.reporting ? 20 : -1;
      EXPECT_EQ(expectedSpam, readDword(kFilterCountersKey, "Bayesian Dictionary Current Spam")) << c.what;
      EXPECT_EQ(expectedHam, readDword(kFilterCountersKey, "Bayesian Dictionary Current Ham")) << c.what;
      host.CleanUp();
    });
  }
}

// The XML library is opened for an XML dictionary only: a text dictionary
// scores without it, an XML one with the same counts scores the same.
TEST(BayesPlugin, XmlLibraryOnlyForXmlDictionaries) {
  std::string folder = TestFolder("plugin-xml-library");
  const std::string text = folder + "/dictionary.txt", xml = folder + "/dictionary.xml";
  testsupport::WriteBytes(text, kSpamDictionary);
  // W carries the ham count and B the spam count, the reverse of the column order in the text
  // dictionary, so both files describe the same numbers.
  testsupport::WriteBytes(xml,
                          "<?xml version=\"1.0\"?><ELEMENTS><ENTRIES W=\"20\" B=\"10\">"
                          "<E W=\"1\" B=\"9\">cheap</E><E W=\"1\" B=\"8\">pills</E>"
                          "<E W=\"15\" B=\"1\">meeting</E><E W=\"12\" B=\"1\">agenda</E></ENTRIES></ELEMENTS>");
  const std::string message = folder + "/m.mai";
  testsupport::WriteBytes(message, "From: a@b.test\r\nSubject: offer\r\n\r\ncheap pills cheap pills\r\n");
  freshSettings();
  struct Case {
    const std::string& dictionary;
    bool xmlLoaded;
  };
  for (const Case& c : {Case{text, false}, Case{xml, true}}) {
    inChild(folder, [&](PluginHost& host) {
      host.Initialize("<FILENAME>" + c.dictionary + "</FILENAME>");
      const std::string result = host.Execute(request(message));
      EXPECT_GT(std::stod(spOf(result)), 90.0) << c.dictionary << " " << result;
      // RTLD_NOLOAD returns a handle only if the library is already in the process, so the probe
      // does not load it itself. It comes after Execute, when both loading and scoring have had
      // their chance to open it. A handle obtained this way adds a reference, hence the dlclose.
      void* loaded = dlopen("libxml2.so.2", RTLD_LAZY | RTLD_NOLOAD);
      EXPECT_EQ(c.xmlLoaded, loaded != nullptr) << c.dictionary;
      if (loaded) dlclose(loaded);
      host.CleanUp();
    });
  }
}

TEST(BayesPlugin, ToolFlagsReloadAndSave) {
  std::string folder = TestFolder("plugin-flags");
  freshSettings();
  std::string dictionary = folder + "/dictionary.txt";
  testsupport::WriteBytes(dictionary, kSpamDictionary);
  std::string message = folder + "/m.mai";
  testsupport::WriteBytes(message, "From: a@b.test\r\n\r\nmeeting agenda cheap\r\n");
  std::string command = folder + "/m.cmd";
  testsupport::WriteBytes(command, "Sender=[SMTP:boss@x.test]\r\nAuthenticationStatus=1\r\n");
  setString("Good Mail Addresses", "*boss@x.test*");
  // The tool runs as a process of its own, so its request can reach the plug-in only through the
  // flag in the registry.
  auto tool = [&](const char* option) {
    return testsupport::RunProgram({std::string(ZV_APP_DIR) + "/zvspamcmd", option}, folder + "/tool.txt", 60000);
  };

  inChild(folder, [&](PluginHost& host) {
    host.Initialize("<FILENAME>" + dictionary + "</FILENAME>");
    // "meeting" is about 0.118, "agenda" 0.143 and "cheap" 0.947, which combine to about 0.286, a
    // score near 28.6.
    double before = std::stod(spOf(host.Execute(request(message))));
    EXPECT_LT(before, 50.0);

    // The dictionary changes on disk; the plug-in sees it after -r only.
    testsupport::WriteBytes(dictionary, "Token\t30\t5\r\nmeeting\t20\t1\r\nagenda\t20\t1\r\n");
    EXPECT_DOUBLE_EQ(before, std::stod(spOf(host.Execute(request(message)))));
    EXPECT_EQ(1, tool("-r").exitCode);
    EXPECT_EQ(1, readDword(kFilterSettingsKey, kReloadFlag));
    // This Execute notices the flag, reloads and then scores. Both remaining words now stand at
    // about 0.769, giving roughly 91.7, and "cheap" is no longer in the dictionary.
    EXPECT_GT(std::stod(spOf(host.Execute(request(message)))), 50.0);
    EXPECT_EQ(0, readDword(kFilterSettingsKey, kReloadFlag));
    EXPECT_EQ(30, readDword(kFilterCountersKey, "Bayesian Dictionary Current Spam"));
    EXPECT_EQ(5, readDword(kFilterCountersKey, "Bayesian Dictionary Current Ham"));

    // Out of training mode a save request is left alone.
    EXPECT_EQ(1, tool("-w").exitCode);
    // The command file names the good sender, so only the training mode keeps this message from
    // being learned.
    host.Execute(request(message, command));
    EXPECT_EQ(1, readDword(kFilterSettingsKey, kSaveFlag));
    EXPECT_EQ(0u, testsupport::ReadBytes(dictionary).find("Token\t30\t5\r\n"));

    // In training mode the good sender's message is learned and saved.
    setDword("Bayesian Training Mode", 1);
    // The second Initialize makes the plug-in take up the training mode. The save request from the
    // tool is still pending, so the next Execute both learns and saves.
    host.Initialize("<FILENAME>" + dictionary + "</FILENAME>");
    host.Execute(request(message, command));
    EXPECT_EQ(0, readDword(kFilterSettingsKey, kSaveFlag));
    // One learned ham message raises the ham total from 5 to 6 and the ham count of "meeting" from
    // 1 to 2; the spam counts stay.
    EXPECT_EQ(6, readDword(kFilterCountersKey, "Bayesian Dictionary Current Ham"));
    std::string saved = testsupport::ReadBytes(dictionary);
    EXPECT_EQ(0u, saved.find("Token\t30\t6\r\n")) << saved;
    EXPECT_NE(saved.find("meeting\t20\t2\r\n"), std::string::npos) << saved;
    host.CleanUp();
  });
}

TEST(BayesPlugin, ScoringGoesOnWhileOtherThreadsReload) {
  std::string folder = TestFolder("plugin-threads");
  freshSettings();
  std::string dictionary = folder + "/dictionary.txt";
  testsupport::WriteBytes(dictionary, kSpamDictionary);
  std::vector<std::string> messages;
  // One file for each thread, since every scoring run writes its header into the message.
  for (int i = 0; i < 4; ++i) {
    messages.push_back(folder + "/m" + std::to_string(i) + ".mai");
    testsupport::WriteBytes(messages.back(), "From: a@b.test\r\n\r\ncheap pills\r\n");
  }
  inChild(folder, [&](PluginHost& host) {
    host.Initialize("<FILENAME>" + dictionary + "</FILENAME>");
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&, t] {
        for (int i = 0; i < 25; ++i) {
          // Thread 0 asks for a reload in rounds 0, 5, 10, 15 and 20. The file on disk stays the
          // same, so any score that differs comes from a dictionary seen half loaded.
          if (t == 0 && i % 5 == 0) setDword(kReloadFlag, 1);
          std::string result = host.Execute(request(messages[t]));
          if (std::stod(spOf(result)) > 90.0) ++good;
        }
      });
    for (std::thread& thread : threads) thread.join();
    // 4 threads with 25 rounds each; a single neutral 40 would leave the count short.
    EXPECT_EQ(100, good.load());
    // After 25 runs over the same file there is still one score line, so each run replaces the
    // previous one.
    for (const std::string& m : messages) EXPECT_EQ(1u, headerValues(m, "X-ZV-Bayesian").size());
    host.CleanUp();
  });
}
