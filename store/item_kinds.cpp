// The registered operations of the item kinds.
#include "store/item_kinds.h"

#include <atomic>

namespace zv::store {
namespace {

std::atomic<const ItemKindOperations*> registered[4] = {nullptr, nullptr, nullptr, nullptr};

}  // namespace

void SetItemKindOperations(int32_t kind, const ItemKindOperations* operations) {
  if (kind >= 1 && kind <= 3) registered[kind].store(operations);
}

const ItemKindOperations* ItemKindOperationsFor(int32_t kind) {
  return kind >= 1 && kind <= 3 ? registered[kind].load() : nullptr;
}

}  // namespace zv::store
