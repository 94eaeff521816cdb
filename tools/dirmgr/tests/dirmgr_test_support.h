// The directory manager's tests: a temporary installation per case made by
// the run command (postoffice Main, its postmaster map, the VCF sink
// registered), records seeded through the fronts and their tab backends in
// a child process, and zvdirmgr --ui=script run over a list of requests.
#pragma once

#include <string>
#include <vector>

#include "platform/json_text.h"

namespace dirmgrtest {

// A new installation below the tests' home, which this process and the
// programs it starts use from now on.
class Installation {
 public:
  explicit Installation(const std::string& name, bool sinksEnabled = false);

  const std::string& root() const { return root_; }
  std::string path(const std::string& relative) const { return root_ + "/" + relative; }

  // Through the postoffice, directory and address map fronts.
  void addPostoffice(const std::string& name) const;
  struct Entry {
    std::string id, displayName, mailAddress, locator;
    int entryType = 0;
  };
  void addEntries(const std::string& postoffice, const std::vector<Entry>& entries) const;
  struct Map {
    std::string source, destination;
  };
  void addMaps(const std::string& postoffice, const std::vector<Map>& maps) const;
  // Lines appended to the postoffice's DIRECTORY.TAB as they are (entries
  // without id, which no add makes).
  void appendTableLines(const std::string& postoffice, const std::vector<std::string>& lines) const;
  // The postoffice's directory table, a line each.
  std::vector<std::string> table(const std::string& postoffice) const;
  // The files of the VCF sink's folder of the postoffice, by name.
  std::vector<std::string> cards(const std::string& postoffice) const;
  std::string card(const std::string& postoffice, const std::string& file) const;

  // zvdirmgr --ui=script with these request lines: the replies, one per
  // request the program answered. Expects it to end with exit code 0.
  std::vector<zv::Json> script(const std::vector<std::string>& requests) const;

 private:
  std::string root_;
};

// Paths into a reply ("form.controls", "prompts.0.text"); nullptr when
// missing.
const zv::Json* at(const zv::Json& value, const std::string& dotted);
// The text of a string, else the JSON of the value; "<missing>".
std::string text(const zv::Json& value, const std::string& dotted);
// A control of the main window of a reply, or of a form (a prompt's or
// the pending one: pass its "form").
const zv::Json* control(const zv::Json& form, const std::string& name);
std::string field(const zv::Json& form, const std::string& name, const std::string& what = "value");
// The rows of a list view: "key|cell|cell", in order.
std::vector<std::string> rows(const zv::Json& form, const std::string& name);

}  // namespace dirmgrtest
