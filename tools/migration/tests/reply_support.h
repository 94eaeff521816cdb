// Reading the window front's replies in the migration tests: values by a
// dotted path, the controls of the main window or a form, the provider
// list's rows and the prompts shown.
#pragma once

#include <string>
#include <vector>

#include "platform/json_text.h"

namespace migrationtest {

zv::Json parse(const std::string& text);
const zv::Json* at(const zv::Json& value, const std::string& dotted);
// Texts as they are, anything else as JSON; "<missing>" when absent.
std::string text(const zv::Json& value, const std::string& dotted);

// A control of the reply's main window (field: "label", "value", "enabled",
// "visible", ...), "<no control>" when it has none of that name.
std::string control(const zv::Json& reply, const std::string& name, const std::string& field = "label");
// The same in a form (a prompt's "form").
std::string formControl(const zv::Json& form, const std::string& name, const std::string& field = "value");

// The provider list: each row's four cells.
std::vector<std::vector<std::string>> providerRows(const zv::Json& reply);
std::vector<std::string> providerRow(const zv::Json& reply, const std::string& name);

// The four command buttons' states "PIAa": Properties, Initialize, Populate,
// Activate, a letter when enabled, "-" when not; then the Populate caption.
std::string buttonStates(const zv::Json& reply);

// The prompts of a reply: their texts, or one field of each.
std::vector<std::string> promptTexts(const zv::Json& reply, const std::string& field = "text");

}  // namespace migrationtest
