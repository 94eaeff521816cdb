// The registered operations of the item kinds.
#include "store/items/item_kinds.h"

#include <atomic>

namespace zv::store {
namespace {

std::atomic<const ItemKindOperations*> registered[4] = {nullptr, nullptr, nullptr, nullptr};

}  // namespace

void SetItemKindOperations(int32_t kind, const ItemKindOperations* operations) {
  if (kind >= 1 && kind <= 3) registered[kind].store(operations);
}

const ItemKindOperations* ItemKindOperationsFor(int32_t kind) {
  if (kind < 1 || kind > 3) return nullptr;
  if (const ItemKindOperations* replaced = registered[kind].load()) return replaced;
  static const ItemKindOperations* const own[4] = {nullptr, &kContactItemKind, &kAppointmentItemKind,
                                                    &kTaskItemKind};
  return own[kind];
}

}  // namespace zv::store
