// ZVAIDP's directory entry functions over the tab-delimited backend and the
// two test sinks: what each call leaves in DIRECTORY.TAB and what reaches
// which sink.
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "providers/interfaces/directory/tests/directory_test_support.h"
#include "providers/interfaces/tests/front_test_support.h"

namespace directorytest {
namespace {

using fronttest::runInChild;

std::string directoryTable() { return ReadBytes(ConfigFile("POSTOFFICES/Main/DIRECTORY.TAB")); }

// Runs body in a fresh process over a fresh installation with the front loaded.
void inInstallation(const InstallationOptions& options, void (*body)(const DirectoryApi&)) {
  static void (*current)(const DirectoryApi&);
  static const InstallationOptions* currentOptions;
  current = body;
  currentOptions = &options;
  auto outcome = runInChild([] {
    MakeInstallation(*currentOptions);
    DirectoryApi api = DirectoryApi::Load();
    ASSERT_NE(api.library, nullptr);
    current(api);
  });
  EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
}
void inInstallation(void (*body)(const DirectoryApi&)) { inInstallation({}, body); }

// Builds Ann's entry with the entry functions.
int createAnn(const DirectoryApi& api, const char* postoffice = "Main") {
  api.DirectoryEntry_Clear();
  api.DirectoryEntry_SetProperty("", "POSTOFFICE", postoffice);
  api.DirectoryEntry_SetProperty("", "DisplayName", "Ann Smith");
  api.DirectoryEntry_SetProperty("", "EMAIL", "ann@example.com");
  api.DirectoryEntry_SetProperty("", "PHONE", "555-0100");
  return api.Directory_CreateEntry();
}

TEST(DirectoryEntries, CreateEntryAddsTheSinkEntryAndTheTableRecord) {
  inInstallation([](const DirectoryApi& api) {
    ASSERT_EQ(createAnn(api), 1);
    auto creates = SinkCallsOf("Directory_CreateEntry");
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_EQ(creates[0].scheme, "VCF");  // no protocol and no option: the VCF sink
    EXPECT_EQ(creates[0].first, "VCF://1");
    // The map's order, then the new id as the last element.
    const std::string prefix =
        "<DISPLAYNAME>Ann Smith</DISPLAYNAME><EMAIL>ann@example.com</EMAIL><PHONE>555-0100</PHONE>"
        "<POSTOFFICE>Main</POSTOFFICE><DIRECTORYID>";
    ASSERT_EQ(creates[0].second.rfind(prefix, 0), 0u) << creates[0].second;
    std::string id = creates[0].second.substr(prefix.size(), 36);
    EXPECT_EQ(id.substr(32), ".VCF");
    EXPECT_EQ(creates[0].second, prefix + id + "</DIRECTORYID>");
    EXPECT_EQ(directoryTable(), id + "\t0\tAnn Smith\tMain\tVCF://1\t[SMTP:ann@example.com]");
  });
}

TEST(DirectoryEntries, CreateEntryWithoutPostofficeMakesOnlyTheSinkEntry) {
  inInstallation([](const DirectoryApi& api) {
    api.DirectoryEntry_Clear();
    api.DirectoryEntry_SetProperty("", "DIRECTORYID", "[ann]");
    api.DirectoryEntry_SetProperty("", "DISPLAYNAME", "Ann");
    EXPECT_EQ(api.Directory_CreateEntry(), 0);
    auto creates = SinkCallsOf("Directory_CreateEntry");
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_EQ(creates[0].second, "<DIRECTORYID>[ann]</DIRECTORYID><DISPLAYNAME>Ann</DISPLAYNAME>");
    EXPECT_EQ(directoryTable(), "");
  });
}

TEST(DirectoryEntries, FilterPropertiesAndTheWorkingRecordTreatMailAddressesDifferently) {
  inInstallation([](const DirectoryApi& api) {
    ASSERT_EQ(createAnn(api), 1);
    api.Directory_ClearFilter();
    EXPECT_EQ(api.Directory_SetFilterProperty("POSTOFFICE", "Main"), 0);
    EXPECT_EQ(api.Directory_SetFilterProperty("EMAIL", "ann@example.com"), 1);
    EXPECT_EQ(api.Directory_GetFilterProperty(), 1);
    EXPECT_EQ(api.Directory_FindFirstEntry(), 0);  // the filter keeps the plain address as it is
    EXPECT_EQ(api.Directory_SetFilterProperty("EMAIL", "[SMTP:ann@example.com]"), 1);
    EXPECT_EQ(api.Directory_SetFilterProperty("SOMETHING", "else"), 1);
    ASSERT_EQ(api.Directory_FindFirstEntry(), 1);
    EXPECT_EQ(api.property("", "DISPLAYNAME"), "Ann Smith");
    EXPECT_EQ(api.property("", "EMAIL"), "ann@example.com");
    EXPECT_EQ(api.property("", "PR_EMAIL_ADDRESS"), "ann@example.com");
    EXPECT_EQ(api.property("", "PR_ADDRTYPE"), "SMTP");
    EXPECT_EQ(api.property("", "DLID"), "VCF://1");
    EXPECT_EQ(api.Directory_FindNextEntry(), 0);

    // Another postoffice's directory is another table.
    api.Directory_SetFilterProperty("POSTOFFICE", "Other");
    EXPECT_EQ(api.Directory_FindFirstEntry(), 0);
  });
}

TEST(DirectoryEntries, BuiltInPropertiesComeFromTheWorkingRecordInSinkMemory) {
  inInstallation([](const DirectoryApi& api) {
    WriteBytes(ConfigFile("POSTOFFICES/Main/DIRECTORY.TAB"),
               "ANNA.MAI\t0\tAnna\tMain\tVCF://5\t[SF:Main/anna]\r\nNOADDR.MAI\t0\tNobody\tMain\tVCF://6\t");
    api.Directory_ClearFilter();
    api.Directory_SetFilterProperty("POSTOFFICE", "Main");
    api.Directory_SetFilterProperty("ZV_ITEM_ID", "anna.mai");
    ASSERT_EQ(api.Directory_FindFirstEntry(), 1);
    int result = 0;
    int32_t length = 0;
    EXPECT_EQ(api.property("", "PR_ADDRTYPE", &result, &length), "SF");
    EXPECT_EQ(result, 2);
    EXPECT_EQ(length, 3);
    auto allocations = SinkCallsOf("Memory_Allocate");
    ASSERT_EQ(allocations.size(), 1u);
    EXPECT_EQ(allocations[0].first, "3");
    EXPECT_EQ(SinkCallsOf("DirectoryEntry_FreeProperty").size(), 1u);
    EXPECT_EQ(api.property("", "EMAIL"), "Main/anna");
    EXPECT_EQ(api.property("", "ZV_ITEM_ID"), "ANNA.MAI");
    EXPECT_TRUE(SinkCallsOf("DirectoryEntry_GetProperty").empty());

    api.Directory_SetFilterProperty("DIRECTORYID", "NOADDR.MAI");
    ASSERT_EQ(api.Directory_FindFirstEntry(), 1);
    EXPECT_EQ(api.property("", "PR_ADDRTYPE"), "SMTP");
    // Without an address EMAIL is the sink's to answer (this one has no such entry).
    EXPECT_EQ(api.property("", "EMAIL"), "<result 0>");
  });
}

TEST(DirectoryEntries, GetEntryOpensTheSinkEntryAndOtherPropertiesComeFromIt) {
  inInstallation([](const DirectoryApi& api) {
    ASSERT_EQ(createAnn(api), 1);
    ForgetSinkCalls();
    api.Directory_ClearFilter();
    api.Directory_SetFilterProperty("POSTOFFICE", "Main");
    api.Directory_SetFilterProperty("DISPLAYNAME", "ann smith");
    ASSERT_EQ(api.Directory_GetEntry(), 1);
    auto opens = SinkCallsOf("Directory_OpenEntry");
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].first, "VCF://1");
    EXPECT_EQ(opens[0].second, "");
    EXPECT_EQ(api.property("", "PHONE"), "555-0100");
    EXPECT_EQ(SinkCallsOf("Directory_OpenEntry").size(), 1u);  // already open
    EXPECT_EQ(api.GetPropertyType("PHONE"), 30);
    EXPECT_EQ(api.Directory_CloseEntry(), 5);
    EXPECT_EQ(api.property("VCF://1", "PHONE"), "555-0100");
    EXPECT_EQ(SinkCallsOf("Directory_OpenEntry").size(), 2u);  // opened again after the close
  });
}

TEST(DirectoryEntries, GetEntryOfARecordWithoutLocatorAsksTheSinkForOne) {
  inInstallation([](const DirectoryApi& api) {
    const std::string line = "OLD.MAI\t0\tOld Entry\tMain\t\t[SMTP:old@example.com]";
    WriteBytes(ConfigFile("POSTOFFICES/Main/DIRECTORY.TAB"), line);
    api.Directory_ClearFilter();
    api.Directory_SetFilterProperty("POSTOFFICE", "Main");
    api.Directory_SetFilterProperty("DIRECTORYID", "OLD.MAI");
    ASSERT_EQ(api.Directory_GetEntry(), 1);
    auto generated = SinkCallsOf("Generate_DirectoryLocatorID");
    ASSERT_EQ(generated.size(), 1u);
    EXPECT_EQ(generated[0].second,
              "<POSTOFFICE>Main</POSTOFFICE><DIRECTORYID>OLD.MAI</DIRECTORYID><DISPLAYNAME>Old Entry</DISPLAYNAME>"
              "<EMAIL>[SMTP:old@example.com]</EMAIL>");
    EXPECT_EQ(api.property("", "DLID"), "VCF://generated-1");
    EXPECT_EQ(directoryTable(), line);  // the locator is not written to the table
  });
}

TEST(DirectoryEntries, CommitWritesTheChangedPropertiesBackByLocator) {
  inInstallation([](const DirectoryApi& api) {
    ASSERT_EQ(createAnn(api), 1);
    std::string id = directoryTable().substr(0, 36);
    api.Directory_ClearFilter();
    api.Directory_SetFilterProperty("POSTOFFICE", "Main");
    api.Directory_SetFilterProperty("DIRECTORYID", id.c_str());
    ASSERT_EQ(api.Directory_GetEntry(), 1);
    api.DirectoryEntry_SetProperty("", "DISPLAYNAME", "Ann Jones");
    api.DirectoryEntry_SetProperty("", "EMAIL", "[SMTP:ann.jones@example.com]");
    EXPECT_EQ(api.DirectoryEntry_Commit(), 1);
    EXPECT_EQ(SinkCallsOf("DirectoryEntry_Commit").size(), 1u);
    EXPECT_EQ(directoryTable(), id + "\t0\tAnn Jones\tMain\tVCF://1\t[SMTP:ann.jones@example.com]");
  });
}

TEST(DirectoryEntries, CommitOfARecordWithoutLocatorChangesThatRecordAndKeepsTheLocator) {
  inInstallation([](const DirectoryApi& api) {
    // The locator made for the look-up is not in the table: the record is
    // matched as it was read (an entry without id by its name and address),
    // and only that record changes.
    const std::string bob = "BOB.MAI\t0\tBob\tMain\t\t[SMTP:bob@example.com]";
    const std::string other = "\t0\tOther\tMain\t\t[SMTP:other@example.com]";
    WriteBytes(ConfigFile("POSTOFFICES/Main/DIRECTORY.TAB"),
               "OLD.MAI\t0\tOld Entry\tMain\t\t[SMTP:old@example.com]\n" + bob + "\n\t0\tNo Id\tMain\t\t[SMTP:noid@example.com]\n" +
                   other);
    api.Directory_ClearFilter();
    api.Directory_SetFilterProperty("POSTOFFICE", "Main");
    api.Directory_SetFilterProperty("DIRECTORYID", "OLD.MAI");
    ASSERT_EQ(api.Directory_GetEntry(), 1);
    api.DirectoryEntry_SetProperty("", "DISPLAYNAME", "New Entry");
    api.DirectoryEntry_SetProperty("", "PR_SURNAME", "Entry");
    EXPECT_EQ(api.DirectoryEntry_Commit(), 1);

    api.Directory_ClearFilter();
    api.Directory_SetFilterProperty("POSTOFFICE", "Main");
    api.Directory_SetFilterProperty("DISPLAYNAME", "No Id");
    ASSERT_EQ(api.Directory_GetEntry(), 1);
    api.DirectoryEntry_SetProperty("", "EMAIL", "changed@example.com");
    EXPECT_EQ(api.DirectoryEntry_Commit(), 1);
    // (A rewritten table ends its lines with CR LF.)
    EXPECT_EQ(directoryTable(), "OLD.MAI\t0\tNew Entry\tMain\tVCF://generated-1\t[SMTP:old@example.com]\r\n" + bob +
                                    "\r\n\t0\tNo Id\tMain\tVCF://generated-2\t[SMTP:changed@example.com]\r\n" + other);

    // From now on the record is found and matched by its locator.
    api.Directory_ClearFilter();
    api.Directory_SetFilterProperty("POSTOFFICE", "Main");
    api.Directory_SetFilterProperty("DIRECTORYID", "OLD.MAI");
    ASSERT_EQ(api.Directory_GetEntry(), 1);
    api.DirectoryEntry_SetProperty("", "DISPLAYNAME", "Newer Entry");
    EXPECT_EQ(api.DirectoryEntry_Commit(), 1);
    EXPECT_EQ(SinkCallsOf("Generate_DirectoryLocatorID").size(), 2u);
    EXPECT_EQ(directoryTable().substr(0, directoryTable().find('\n')),
              "OLD.MAI\t0\tNewer Entry\tMain\tVCF://generated-1\t[SMTP:old@example.com]\r");
  });
}

TEST(DirectoryEntries, DeleteEntryRemovesTheSinkEntryAndTheFilteredRecords) {
  inInstallation([](const DirectoryApi& api) {
    ASSERT_EQ(createAnn(api), 1);
    DirectoryRecord bob = Entry("Main", "BOB.MAI", "Bob", "[SMTP:bob@example.com]", 0);
    ASSERT_EQ(api.DirectoryAdd(&bob), 1);
    api.Directory_ClearFilter();
    api.Directory_SetFilterProperty("POSTOFFICE", "Main");
    api.Directory_SetFilterProperty("DISPLAYNAME", "Ann Smith");
    ASSERT_EQ(api.Directory_FindFirstEntry(), 1);
    EXPECT_EQ(api.Directory_DeleteEntry(), 1);
    auto deletes = SinkCallsOf("Directory_DeleteEntry");
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(deletes[0].first, "VCF://1");
    EXPECT_EQ(directoryTable(), "BOB.MAI\t0\tBob\tMain\t\t[SMTP:bob@example.com]");
    EXPECT_EQ(api.Directory_DeleteEntry(), 0);
  });
}

TEST(DirectoryEntries, WithSinksDisabledTheTableSideStillWorks) {
  inInstallation(InstallationOptions::WithoutSinks(), [](const DirectoryApi& api) {
    WriteBytes(ConfigFile("POSTOFFICES/Main/DIRECTORY.TAB"), "A.MAI\t0\tAnn\tMain\tVCF://1\t[SMTP:a@example.com]");
    api.Directory_ClearFilter();
    api.Directory_SetFilterProperty("POSTOFFICE", "Main");
    EXPECT_EQ(api.Directory_GetEntry(), 0);  // no sink can open it
    EXPECT_EQ(api.Directory_FindFirstEntry(), 1);
    EXPECT_EQ(api.property("", "DISPLAYNAME"), "<result -1>");  // no sink memory for the answer
    EXPECT_EQ(api.Directory_SinkFindFirstEntry(), 0);
    EXPECT_EQ(api.Directory_SinkFindClose(), 1);
    EXPECT_EQ(api.Directory_DeleteEntry(), 1);
    EXPECT_EQ(directoryTable(), "");
  });
}

TEST(DirectoryEntries, ALocatorSchemeRoutesEveryLaterCallToItsSink) {
  inInstallation([](const DirectoryApi& api) {
    api.DirectoryEntry_Clear();
    api.DirectoryEntry_SetProperty("", "PROTOCOL", "VCF");
    EXPECT_EQ(api.GetPropertyType("X"), 30);
    api.DirectoryEntry_SetProperty("LDAP://7", "X", "y");
    EXPECT_EQ(SinkCalls().back().scheme, "LDAP");
    EXPECT_EQ(api.GetPropertyType("X"), 31);
    api.DirectoryEntry_Clear();  // the locator stays
    EXPECT_EQ(api.GetPropertyType("X"), 31);
    // Another locator moves the thread on.
    EXPECT_EQ(api.Directory_SelectEntry("VCF://none", ""), 0);
    EXPECT_EQ(SinkCalls().back().scheme, "VCF");
    EXPECT_EQ(api.GetPropertyType("X"), 30);
  });
}

TEST(DirectoryEntries, WithoutLocatorTheProtocolOrThePostofficeOptionChoosesTheSink) {
  InstallationOptions options = InstallationOptions::WithOptions({"1|Sales|DefaultDirectorySink|ldap"});
  inInstallation(options, [](const DirectoryApi& api) {
    std::filesystem::create_directories(ConfigFile("POSTOFFICES/Sales"));
    api.Directory_ClearFilter();
    EXPECT_EQ(api.GetPropertyType("X"), 30);
    api.Directory_SetFilterProperty("POSTOFFICE", "Sales");
    EXPECT_EQ(api.GetPropertyType("X"), 31);
    api.Directory_SetFilterProperty("POSTOFFICE", "Main");
    EXPECT_EQ(api.GetPropertyType("X"), 30);
    // Without a filter postoffice the working record's counts.
    api.Directory_ClearFilter();
    api.DirectoryEntry_Clear();
    api.DirectoryEntry_SetProperty("", "POSTOFFICE", "Sales");
    EXPECT_EQ(api.GetPropertyType("X"), 31);
    EXPECT_EQ(api.Directory_CreateEntry(), 1);
    EXPECT_EQ(SinkCallsOf("Directory_CreateEntry").at(0).scheme, "LDAP");
    // The thread's protocol comes first; with no locator, a PROTOCOL element names the sink.
    api.DirectoryEntry_SetProperty("", "PROTOCOL", "vcf");
    EXPECT_EQ(api.GetPropertyType("X"), 30);
    EXPECT_EQ(api.Directory_OpenEntry("", "<PROTOCOL>LDAP</PROTOCOL>"), 0);
    EXPECT_EQ(SinkCallsOf("Directory_OpenEntry").at(0).scheme, "LDAP");
  });
}

TEST(DirectoryEntries, SinkEnumerationMakesEachEntryCurrent) {
  inInstallation([](const DirectoryApi& api) {
    ASSERT_EQ(createAnn(api), 1);
    api.DirectoryEntry_Clear();
    api.DirectoryEntry_SetProperty("", "POSTOFFICE", "Main");
    api.DirectoryEntry_SetProperty("", "PHONE", "555-0199");
    ASSERT_EQ(api.Directory_CreateEntry(), 1);
    std::vector<std::string> phones;
    for (int more = api.Directory_SinkFindFirstEntry(); more == 1; more = api.Directory_SinkFindNextEntry())
      phones.push_back(api.property("", "PHONE"));
    EXPECT_EQ(phones, (std::vector<std::string>{"555-0100", "555-0199"}));
    EXPECT_EQ(api.Directory_SinkFindClose(), 9);
    EXPECT_EQ(SinkCallsOf("DirectoryEntry_FreeProperty").size(), 4u);  // two locators, two phones
  });
}

TEST(DirectoryEntries, EachThreadHasAContextOfItsOwn) {
  inInstallation([](const DirectoryApi& api) {
    ASSERT_EQ(createAnn(api), 1);
    api.Directory_ClearFilter();
    api.Directory_SetFilterProperty("POSTOFFICE", "Main");
    int otherThread = -1;
    std::thread([&] { otherThread = api.Directory_FindFirstEntry(); }).join();
    EXPECT_EQ(otherThread, 0);  // its filter names no postoffice
    EXPECT_EQ(api.Directory_FindFirstEntry(), 1);
  });
}

}  // namespace
}  // namespace directorytest
