/*
 * Checks that end each step of a target: each build's return value, its allocations against the
 * ledger's count, and the bytes of a block against the model's copy of it.
 */
#include "target.h"

#include <cstdio>

namespace fz {

Ledger ledger;

void CheckReturn(Build& b, const char* routine, uint32_t got, uint32_t expected) {
    FZ_CHECK(got == expected, "%s: %s returned %08X, expected %08X", b.name, routine, got, expected);
}

void CheckAllocation(Build& b, const char* routine, uint32_t flags, size_t size, long slot) {
    const Platform& p = b.Calls();
    // The count comes first, so the last recorded allocation is the one this step made.
    FZ_CHECK(p.allocs.size() == ledger.allocs, "%s: %s made %zu allocations in all, expected %zu", b.name, routine,
             p.allocs.size(), ledger.allocs);
    const Alloc& a = p.allocs.back();
    FZ_CHECK(a.flags == flags && a.size == size, "%s: %s asked for flags %u, %zu bytes", b.name, routine, a.flags,
             a.size);
    FZ_CHECK(a.slot == slot, "%s: %s's allocation gave block %ld, expected %ld", b.name, routine, a.slot, slot);
}

void CheckBlock(Build& b, const char* step, long slot, size_t size, uint64_t length, uint64_t width) {
    const Platform& p = b.Calls();
    FZ_CHECK(p.allocs.size() == ledger.allocs, "%s: after %s: %zu allocations, expected %zu", b.name, step,
             p.allocs.size(), ledger.allocs);
    // A negative slot names no block (a failed allocation), so only the allocation count is
    // checked.
    if (slot < 0) return;
    // The model's stored range and the `width` bytes at `length`, widened 16 bytes each side by
    // StepRange.
    auto [from, to] = StepRange(size, length, width, ledger.touchedFrom, ledger.touchedTo);
    char after[96];
    snprintf(after, sizeof after, "%s: after %s", b.name, step);
    // CompareBlock also checks the block's guards before comparing these bytes.
    b.CompareBlock(after, slot, HeldSlot(slot)->model.data(), from, to);
}

}  // namespace fz
