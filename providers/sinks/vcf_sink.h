// The VCF directory sink: what the directory front asks of a sink, over
// the card files of vcf_store.h. Each thread has an open card (the entry
// the front opened, selected or created last), which property writes
// change in memory and a commit writes back, and a walk over every card.
// Texts are Windows-1252, as the front passes them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zv::vcfsink {

// The elements of a property string ("<NAME>value</NAME>..."), in order;
// reading stops at the first piece that is not an element.
std::vector<std::pair<std::string, std::string>> PropertyElements(std::string_view properties);
// The text between the first "<NAME>" and the next "</NAME>", as the front
// reads an element.
std::optional<std::string> FirstElement(std::string_view properties, std::string_view name);

// Text properties only.
inline constexpr int kTextPropertyType = 8;

// The locator of the entry the properties name (POSTOFFICE, DIRECTORYID,
// DISPLAYNAME, EMAIL); writes nothing. 1, or 0 with an empty locator.
int GenerateLocator(std::span<char> locator, std::string_view properties);
// A new card from every property but POSTOFFICE, DLID and PROTOCOL, which
// the locator stands for. 1 with its locator, 0 with an empty one when the
// properties name no place for it or a card of that name exists.
int CreateEntry(std::span<char> locator, std::string_view properties);
int DeleteEntry(std::string_view locator);
// Opens the card as the thread's open card; a card not written yet opens
// empty. 0 for a locator that names no card of this sink.
int OpenEntry(std::string_view locator);
int CloseEntry();
// locator null: the card the walk is at; empty: the open card. POSTOFFICE,
// DLID and PRS_DLID come from the locator. 1 with a new buffer (text and
// terminator) that FreeProperty releases; 0 when there is no such value.
int GetProperty(const char* locator, std::string_view name, void** value, int32_t* length);
// Changes the open card (a non-empty locator opens its card first). 1, or
// 0 when no card is open or the name cannot be a card line.
int SetProperty(std::string_view locator, std::string_view name, std::string_view value);
// Writes the open card back whole. 1 written.
int Commit();
int FindFirst();
int FindNext();
int FindClose();

}  // namespace zv::vcfsink
