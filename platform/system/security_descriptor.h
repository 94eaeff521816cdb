// Security descriptors as the system the suite came from keeps them: an
// owner, control flags and a discretionary access list (DACL) of allow
// and deny entries, each with inheritance flags, an access mask and a SID.
// Stored in the self-relative binary layout of that system, so that a
// reader can walk the entries as its security functions do (the SID of an
// entry starts 8 bytes into it).
//
// Inheritance: an unprotected item (no SE_DACL_PROTECTED) holds, after its
// own (explicit) entries, those that its parent's entries pass down; they
// carry INHERITED_ACE. inheritedEntries computes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zv::system {

// Control flags.
inline constexpr uint16_t SE_DACL_PRESENT = 0x0004;
inline constexpr uint16_t SE_DACL_AUTO_INHERITED = 0x0400;
inline constexpr uint16_t SE_DACL_PROTECTED = 0x1000;
inline constexpr uint16_t SE_SELF_RELATIVE = 0x8000;
// What an item without a descriptor of its own reads as: present,
// inheriting, no entries of its own.
inline constexpr uint16_t kUnprotectedControl = SE_SELF_RELATIVE | SE_DACL_AUTO_INHERITED | SE_DACL_PRESENT;
inline constexpr uint16_t kProtectedControl = SE_SELF_RELATIVE | SE_DACL_PROTECTED | SE_DACL_PRESENT;

// Entry types and flags.
inline constexpr uint8_t ACCESS_ALLOWED_ACE_TYPE = 0;
inline constexpr uint8_t ACCESS_DENIED_ACE_TYPE = 1;
inline constexpr uint8_t OBJECT_INHERIT_ACE = 0x01;
inline constexpr uint8_t CONTAINER_INHERIT_ACE = 0x02;
inline constexpr uint8_t NO_PROPAGATE_INHERIT_ACE = 0x04;
inline constexpr uint8_t INHERIT_ONLY_ACE = 0x08;
inline constexpr uint8_t INHERITED_ACE = 0x10;

// File rights the POSIX mapping and the tools read.
inline constexpr uint32_t FILE_READ_DATA = 0x1;     // list a folder
inline constexpr uint32_t FILE_WRITE_DATA = 0x2;    // add a file
inline constexpr uint32_t FILE_APPEND_DATA = 0x4;   // add a subfolder
inline constexpr uint32_t FILE_EXECUTE = 0x20;      // traverse
inline constexpr uint32_t GENERIC_ALL = 0x10000000;
inline constexpr uint32_t GENERIC_EXECUTE = 0x20000000;
inline constexpr uint32_t GENERIC_WRITE = 0x40000000;
inline constexpr uint32_t GENERIC_READ = 0x80000000;
inline constexpr uint32_t FILE_ALL_ACCESS = 0x1F01FF;
inline constexpr uint32_t KEY_READ = 0x20019;

struct Ace {
  uint8_t type = ACCESS_ALLOWED_ACE_TYPE;
  uint8_t flags = 0;
  uint32_t mask = 0;
  std::string sid;  // text form
  bool operator==(const Ace&) const = default;
};

struct SecurityDescriptor {
  uint16_t control = kUnprotectedControl;
  std::string owner;  // "" when the descriptor names none
  std::vector<Ace> dacl;
  bool protectedDacl() const { return (control & SE_DACL_PROTECTED) != 0; }
};

// The self-relative binary layout; decode false when the bytes are not one.
std::vector<uint8_t> encodeDescriptor(const SecurityDescriptor& sd);
bool decodeDescriptor(const std::vector<uint8_t>& bytes, SecurityDescriptor& out);

// The entries a child inherits from its parent's whole DACL (the parent's
// own and inherited entries): a folder takes the container-inheritable
// ones (and the object-inheritable ones as inherit-only, for its files), a
// file the object-inheritable ones; NO_PROPAGATE stops after one level.
std::vector<Ace> inheritedEntries(const std::vector<Ace>& parentDacl, bool childIsFolder);
// Whether the entry applies to the item that holds it (not inherit-only).
inline bool appliesToItem(const Ace& ace) { return (ace.flags & INHERIT_ONLY_ACE) == 0; }

}  // namespace zv::system
