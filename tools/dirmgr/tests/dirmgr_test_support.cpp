// The directory manager tests' installations and transcripts.
#include "tools/dirmgr/tests/dirmgr_test_support.h"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "providers/interfaces/address_map/address_map_records.h"
#include "providers/interfaces/directory/directory_records.h"
#include "providers/interfaces/po_records.h"
#include "testsupport/processes.h"
#include "testsupport/temp_home.h"

namespace dirmgrtest {

namespace {

namespace fs = std::filesystem;

testsupport::TempHome& testHome() {
  static testsupport::TempHome home("dirmgr-tests");
  return home;
}
// Made before any test runs, so nothing reads the default installation.
const bool homeMade = (testHome(), true);

template <size_t N>
void put(char (&field)[N], const std::string& text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Calls export of the front library once per record, in a child process
// (a front reads its settings when it is loaded); every call must give 1.
template <class Record>
void addThrough(const char* library, const char* exportName, std::vector<Record> records) {
  auto outcome = testsupport::RunInChild([&] {
    void* front = dlopen((std::string(ZV_APP_DIR) + "/" + library).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (front == nullptr) return 2;
    auto add = reinterpret_cast<int (*)(Record*)>(dlsym(front, exportName));
    if (add == nullptr) return 3;
    for (Record& record : records) {
      if (add(&record) != 1) return 4;
    }
    return 0;
  });
  ASSERT_EQ(outcome.exitCode, 0) << library << " " << exportName;
}

}  // namespace

Installation::Installation(const std::string& name, bool sinksEnabled) : root_(testHome().path(name)) {
  testsupport::PointInstallationAt(root_);
  fs::create_directories(root_);
  auto setup = testsupport::RunProgram({ZVSETUP_PROGRAM, "--home", root_, "--app-dir", ZV_APP_DIR},
                                       root_ + "-setup.out", 120000);
  EXPECT_EQ(setup.exitCode, 0) << setup.output;
  if (sinksEnabled) {
    EXPECT_TRUE(zv::reg::setDword(zv::reg::Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane\\Providers\\Directory\\Sinks",
                                  "Sinks Enabled", 1));
  }
}

void Installation::addPostoffice(const std::string& name) const {
  PostofficeRecord record{};
  put(record.Name, name);
  put(record.Account, name);
  record.Status = 1;
  addThrough<PostofficeRecord>("ZVAIPO.so", "PostofficeAdd", {record});
}

void Installation::addEntries(const std::string& postoffice, const std::vector<Entry>& entries) const {
  std::vector<DirectoryRecord> records;
  for (const Entry& entry : entries) {
    DirectoryRecord record{};
    put(record.DirectoryEntryID, entry.id);
    put(record.DisplayName, entry.displayName);
    put(record.Account, postoffice);
    record.EntryType = entry.entryType;
    put(record.DirectoryLocatorID, entry.locator);
    put(record.MailAddress, entry.mailAddress);
    records.push_back(record);
  }
  addThrough<DirectoryRecord>("ZVAIDP.so", "DirectoryAdd", records);
}

void Installation::addMaps(const std::string& postoffice, const std::vector<Map>& maps) const {
  std::vector<AddressMapRecord> records;
  for (const Map& map : maps) {
    AddressMapRecord record{};
    put(record.Account, postoffice);
    put(record.SourceAddress, map.source);
    put(record.DestinationAddress, map.destination);
    record.Status = 1;
    records.push_back(record);
  }
  addThrough<AddressMapRecord>("ZVAIAM.so", "AddressMapAdd", records);
}

void Installation::appendTableLines(const std::string& postoffice, const std::vector<std::string>& lines) const {
  std::string file = path("config/POSTOFFICES/" + postoffice + "/DIRECTORY.TAB");
  fs::create_directories(fs::path(file).parent_path());
  std::string bytes = readBytes(file);
  for (const std::string& line : lines) bytes += (bytes.empty() ? "" : "\r\n") + line;
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<std::string> Installation::table(const std::string& postoffice) const {
  std::vector<std::string> lines;
  std::istringstream in(readBytes(path("config/POSTOFFICES/" + postoffice + "/DIRECTORY.TAB")));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> Installation::cards(const std::string& postoffice) const {
  std::vector<std::string> names;
  std::error_code missing;
  for (const auto& entry : fs::directory_iterator(path("data/DIRECTORY/" + postoffice), missing))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string Installation::card(const std::string& postoffice, const std::string& file) const {
  return readBytes(path("data/DIRECTORY/" + postoffice + "/" + file));
}

std::vector<zv::Json> Installation::script(const std::vector<std::string>& requests) const {
  const std::string input = root_ + "-requests.txt";
  {
    std::ofstream out(input, std::ios::binary | std::ios::trunc);
    for (const std::string& request : requests) out << request << "\n";
  }
  auto result = testsupport::RunProgram({"/bin/sh", "-c", std::string(ZVDIRMGR_PROGRAM) + " --ui=script < '" + input + "'"},
                                        root_ + "-replies.txt", 120000);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  std::vector<zv::Json> replies;
  std::istringstream lines(result.output);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("{")) continue;  // what the libraries print goes to standard error
    auto parsed = zv::parseJson(line);
    EXPECT_TRUE(parsed) << line;
    if (parsed) replies.push_back(*parsed);
  }
  EXPECT_EQ(replies.size(), requests.size()) << result.output;
  for (const zv::Json& reply : replies) EXPECT_EQ(text(reply, "ok"), "true") << zv::writeJson(reply);
  return replies;
}

const zv::Json* at(const zv::Json& value, const std::string& dotted) {
  const zv::Json* here = &value;
  size_t start = 0;
  while (here != nullptr) {
    size_t dot = dotted.find('.', start);
    std::string part = dotted.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (!part.empty() && part.find_first_not_of("0123456789") == std::string::npos) {
      size_t index = std::stoul(part);
      here = here->kind == zv::Json::Kind::Array && index < here->items.size() ? &here->items[index] : nullptr;
    } else {
      here = here->member(part);
    }
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return here;
}

std::string text(const zv::Json& value, const std::string& dotted) {
  const zv::Json* found = at(value, dotted);
  if (found == nullptr) return "<missing>";
  if (found->kind == zv::Json::Kind::String) return found->text;
  return zv::writeJson(*found);
}

const zv::Json* control(const zv::Json& form, const std::string& name) {
  const zv::Json* controls = at(form, "controls");
  if (controls == nullptr) controls = at(form, "form.controls");
  if (controls == nullptr) return nullptr;
  for (const auto& c : controls->items)
    if (text(c, "name") == name) return &c;
  return nullptr;
}

std::string field(const zv::Json& form, const std::string& name, const std::string& what) {
  const zv::Json* found = control(form, name);
  return found != nullptr ? text(*found, what) : "<no control " + name + ">";
}

std::vector<std::string> rows(const zv::Json& form, const std::string& name) {
  std::vector<std::string> out;
  const zv::Json* found = control(form, name);
  if (found == nullptr || at(*found, "rows") == nullptr) return {"<no rows>"};
  for (const auto& row : at(*found, "rows")->items) {
    std::string line = text(row, "key");
    if (const zv::Json* cells = at(row, "cells"))
      for (const auto& cell : cells->items) line += "|" + cell.text;
    out.push_back(line);
  }
  return out;
}

}  // namespace dirmgrtest
