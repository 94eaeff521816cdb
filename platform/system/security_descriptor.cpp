// Descriptor layout and inheritance.
#include "platform/system/security_descriptor.h"

#include "platform/system/sid.h"

namespace zv::system {

namespace {

// Converts a SecurityDescriptor to and from its little-endian byte layout and works out which
// entries a child takes from its parent. The encoder appends the access list and then the owner,
// and writes their offsets back into the header once they are known. The decoder follows those
// offsets instead of assuming that order. The small put and get helpers check no bounds: the
// encoder resizes first, the decoder compares with the size first.
void put16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t get16(const std::vector<uint8_t>& in, size_t at) { return uint16_t(in[at] | in[at + 1] << 8); }
// Each byte is widened before its shift; a plain uint8_t would become a signed int, which << 24
// can overflow.
uint32_t get32(const std::vector<uint8_t>& in, size_t at) {
  return uint32_t(in[at]) | uint32_t(in[at + 1]) << 8 | uint32_t(in[at + 2]) << 16 | uint32_t(in[at + 3]) << 24;
}

// Revision at 0, control at 2, owner offset at 4, DACL offset at 16. The encoder leaves the other
// offsets, 8 to 15, zero.
constexpr size_t kHeaderSize = 20;
constexpr size_t kAclHeaderSize = 8;

}  // namespace

// Example: one entry for S-1-5-18 (12 bytes) takes 8 + 12 = 20 bytes, the list 28, so the owner
// starts at 20 + 28 = 48.
std::vector<uint8_t> encodeDescriptor(const SecurityDescriptor& sd) {
  std::vector<uint8_t> out(kHeaderSize, 0);
  out[0] = 1;
  put16(out, 2, static_cast<uint16_t>(sd.control | SE_SELF_RELATIVE | SE_DACL_PRESENT));
  // The DACL first, then the owner.
  size_t aclAt = out.size();
  out.resize(out.size() + kAclHeaderSize, 0);
  out[aclAt] = 2;
  uint16_t count = 0;
  for (const Ace& ace : sd.dacl) {
    std::vector<uint8_t> sid = sidToBinary(ace.sid);
    // An entry whose SID is not valid text is dropped, and count leaves it out too, so the list
    // stays readable.
    if (sid.empty()) continue;
    size_t at = out.size();
    size_t size = 8 + sid.size();
    out.resize(at + size, 0);
    out[at] = ace.type;
    out[at + 1] = ace.flags;
    put16(out, at + 2, static_cast<uint16_t>(size));
    put32(out, at + 4, ace.mask);
    std::copy(sid.begin(), sid.end(), out.begin() + static_cast<long>(at + 8));
    ++count;
  }
  put16(out, aclAt + 2, static_cast<uint16_t>(out.size() - aclAt));
  put16(out, aclAt + 4, count);
  put32(out, 16, static_cast<uint32_t>(aclAt));
  std::vector<uint8_t> owner = sidToBinary(sd.owner);
  if (!owner.empty()) {
    put32(out, 4, static_cast<uint32_t>(out.size()));
    out.insert(out.end(), owner.begin(), owner.end());
  }
  return out;
}

// Fills a local copy and assigns out only at the end, so a false result leaves the caller's value
// untouched.
bool decodeDescriptor(const std::vector<uint8_t>& in, SecurityDescriptor& out) {
  if (in.size() < kHeaderSize || in[0] != 1) return false;
  SecurityDescriptor sd;
  sd.control = get16(in, 2);
  sd.owner.clear();
  sd.dacl.clear();
  uint32_t ownerAt = get32(in, 4);
  if (ownerAt) {
    if (ownerAt >= in.size()) return false;
    sd.owner = sidFromBinary(in.data() + ownerAt, in.size() - ownerAt);
    if (sd.owner.empty()) return false;
  }
  uint32_t aclAt = get32(in, 16);
  if ((sd.control & SE_DACL_PRESENT) && aclAt) {
    if (aclAt + kAclHeaderSize > in.size()) return false;
    size_t aclSize = get16(in, aclAt + 2);
    size_t count = get16(in, aclAt + 4);
    if (aclAt + aclSize > in.size()) return false;
    size_t at = aclAt + kAclHeaderSize;
    for (size_t i = 0; i < count; ++i) {
      if (at + 8 > aclAt + aclSize) return false;
      size_t size = get16(in, at + 2);
      // A size below 8 would make size - 8 wrap around.
      if (size < 8 || at + size > aclAt + aclSize) return false;
      Ace ace;
      ace.type = in[at];
      ace.flags = in[at + 1];
      ace.mask = get32(in, at + 4);
      ace.sid = sidFromBinary(in.data() + at + 8, size - 8);
      if (ace.sid.empty()) return false;
      sd.dacl.push_back(ace);
      at += size;
    }
  }
  out = sd;
  return true;
}

std::vector<Ace> inheritedEntries(const std::vector<Ace>& parentDacl, bool childIsFolder) {
  std::vector<Ace> out;
  for (const Ace& p : parentDacl) {
    if (p.type != ACCESS_ALLOWED_ACE_TYPE && p.type != ACCESS_DENIED_ACE_TYPE) continue;
    bool objectInherit = p.flags & OBJECT_INHERIT_ACE, containerInherit = p.flags & CONTAINER_INHERIT_ACE;
    bool noPropagate = p.flags & NO_PROPAGATE_INHERIT_ACE;
    Ace a = p;
    if (childIsFolder) {
      if (containerInherit) {
        // INHERIT_ONLY is not copied, so the entry takes effect on the child folder. Parent flags
        // 0x0B become 0x13; with NO_PROPAGATE (0x07) they become 0x10 and go no deeper.
        a.flags = noPropagate ? INHERITED_ACE
                              : uint8_t(INHERITED_ACE | (p.flags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE)));
      } else if (objectInherit && !noPropagate) {
        // For the folder's files only.
        a.flags = INHERITED_ACE | OBJECT_INHERIT_ACE | INHERIT_ONLY_ACE;
      } else {
        continue;
      }
    } else {
      if (!objectInherit) continue;
      a.flags = INHERITED_ACE;
    }
    out.push_back(a);
  }
  return out;
}

}  // namespace zv::system
