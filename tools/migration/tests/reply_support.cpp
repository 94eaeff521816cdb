/*
 * Looks values up in a parsed JSON reply and turns them into plain strings for the tests to
 * compare. at() walks a dotted path, text() renders what it finds, and the control, button and
 * prompt helpers build on these two. A path or control that isn't there gives a marker string,
 * which then shows up in the failed comparison.
 */
#include "tools/migration/tests/reply_support.h"

#include <gtest/gtest.h>

namespace migrationtest {

using zv::Json;

// Malformed text records a non-fatal test failure and yields a JSON null, so the caller carries
// on.
Json parse(const std::string& text) {
  std::string why;
  auto parsed = zv::parseJson(text, &why);
  EXPECT_TRUE(parsed) << why << ": " << text;
  return parsed ? *parsed : Json::null();
}

// The result points into value and must not outlive it; null means that a step was missing. For
// "form.controls.0.name", form and controls are looked up as members, 0 as an array index and name
// as a member of that element.
const Json* at(const Json& value, const std::string& dotted) {
  const Json* here = &value;
  size_t start = 0;
  while (here && start <= dotted.size()) {
    size_t dot = dotted.find('.', start);
    std::string part = dotted.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    // An all-digit part is only ever an index, so a member with such a name can't be reached.
    if (!part.empty() && part.find_first_not_of("0123456789") == std::string::npos) {
      size_t index = std::stoul(part);
      here = here->kind == Json::Kind::Array && index < here->items.size() ? &here->items[index] : nullptr;
    } else {
      here = here->member(part);
    }
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return here;
}

std::string text(const Json& value, const std::string& dotted) {
  const Json* found = at(value, dotted);
  if (!found) return "<missing>";
  if (found->kind == Json::Kind::String) return found->text;
  return zv::writeJson(*found);
}

std::string formControl(const Json& form, const std::string& name, const std::string& field) {
  const Json* controls = form.member("controls");
  if (!controls) return "<no form>";
  for (const auto& c : controls->items)
    if (text(c, "name") == name) return text(c, field);
  return "<no control>";
}

std::string control(const Json& reply, const std::string& name, const std::string& field) {
  const Json* form = at(reply, "form");
  if (!form) return "<no form>";
  return formControl(*form, name, field);
}

std::vector<std::vector<std::string>> providerRows(const Json& reply) {
  std::vector<std::vector<std::string>> rows;
  const Json* controls = at(reply, "form.controls");
  if (!controls) return rows;
  for (const auto& c : controls->items) {
    if (text(c, "name") != "lstMigrateTo") continue;
    for (const auto& row : c.member("rows")->items) {
      std::vector<std::string> cells;
      for (const auto& cell : row.member("cells")->items) cells.push_back(cell.text);
      rows.push_back(cells);
    }
  }
  return rows;
}

std::vector<std::string> providerRow(const Json& reply, const std::string& name) {
  for (const auto& row : providerRows(reply))
    if (!row.empty() && row[0] == name) return row;
  return {};
}

std::string buttonStates(const Json& reply) {
  std::string states;
  const std::pair<const char*, char> buttons[] = {
      {"CmdProperties", 'P'}, {"CmdInitialize", 'I'}, {"cmdPopulate", 'p'}, {"cmdActivate", 'a'}};
  // A missing control reads as "<no control>", which is not "true", and so shows as "-". With only
  // cmdPopulate disabled the result starts "PI-a".
  for (const auto& [name, letter] : buttons) states += control(reply, name, "enabled") == "true" ? letter : '-';
  return states + " " + control(reply, "cmdPopulate");
}

std::vector<std::string> promptTexts(const Json& reply, const std::string& field) {
  std::vector<std::string> out;
  const Json* prompts = reply.member("prompts");
  if (!prompts) return out;
  // A prompt without the field adds "<missing>", so positions still match the prompts.
  for (const auto& p : prompts->items) out.push_back(text(p, field));
  return out;
}

}  // namespace migrationtest
