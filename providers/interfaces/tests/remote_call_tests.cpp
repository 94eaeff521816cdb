// The parameters a remote call sends and copies back, by kind of export, and
// what a remote call does while no exchange succeeds.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "providers/interfaces/po_records.h"
#include "providers/interfaces/remote_call.h"

namespace {

using zv::front::RemoteArgument;

// What one parameter of a remote call must look like: where it lies, how many bytes are sent, and
// whether the reply overwrites it.
struct ExpectedArgument {
  const void* address;
  size_t size;
  bool copiedBack;
};

void expectArguments(std::span<const RemoteArgument> actual, const std::vector<ExpectedArgument>& expected) {
  // Fatal, since the loop below indexes both lists by the expected length.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("parameter " + std::to_string(i + 1));
    EXPECT_EQ(actual[i].address, expected[i].address);
    EXPECT_EQ(actual[i].size, expected[i].size);
    EXPECT_EQ(actual[i].copiedBack, expected[i].copiedBack);
  }
}

TEST(RemoteCallArguments, EachKindOfExportSendsAndCopiesBackItsOwnParameters) {
  PostofficeRecord postoffice{};
  MailboxRecord match{}, values{};
  GroupRecord group{};
  int32_t position = 0;

  // The traces share the test's scope and pile up, so a late failure lists the earlier kinds as
  // well; the one added last is the kind that failed.
  SCOPED_TRACE("record call");
  expectArguments(zv::front::recordCallArguments(&postoffice), {{&postoffice, 260, true}});
  expectArguments(zv::front::recordCallArguments(&group), {{&group, 1412, true}});
  SCOPED_TRACE("edit");
  // Edit only reads its two records, so neither is copied back.
  expectArguments(zv::front::editCallArguments(&match, &values), {{&match, 720, false}, {&values, 720, false}});
  SCOPED_TRACE("set position");
  expectArguments(zv::front::setPositionCallArguments(&position), {{&position, 4, false}});
  SCOPED_TRACE("get length");
  expectArguments(zv::front::getLengthCallArguments(&match), {{&match, 720, false}});
  SCOPED_TRACE("get by position");
  // The record is both the criteria and the result and is copied back; the position is only sent.
  expectArguments(zv::front::getByPositionCallArguments(&match, &position),
                  {{&match, 720, true}, {&position, 4, false}});
}

TEST(RemoteCall, AFailedExchangeReturnsZeroAndLeavesTheBuffersAlone) {
  PostofficeRecord record{};
  strcpy(record.Name, "as-passed");
  record.Status = 5;
  // A full copy, so the comparison below covers every byte and not just Name and Status.
  PostofficeRecord before = record;
  EXPECT_EQ(zv::front::callRemote("PostofficeGet", zv::front::recordCallArguments(&record)), 0);
  EXPECT_EQ(memcmp(&record, &before, sizeof record), 0);
}

TEST(RemoteCall, AnArgumentWithoutBufferIsRefused) {
  // A typed null pointer, so that recordCallArguments still knows the record type. The refusal
  // gives the same 0 as a failed exchange.
  PostofficeRecord* missing = nullptr;
  EXPECT_EQ(zv::front::callRemote("PostofficeGet", zv::front::recordCallArguments(missing)), 0);
}

}  // namespace
