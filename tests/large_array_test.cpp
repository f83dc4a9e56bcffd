// Large blocks: aligned to huge pages, and given back to the system when freed, whatever was
// allocated and freed before them.
#include "field_pair.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

using namespace sdf;

namespace {

// Whether the page at address is mapped at all: mincore fails with ENOMEM on an address no
// mapping holds.
bool mapped(const void *address) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(address) / page * page;
    unsigned char resident = 0;
    errno = 0;
    const int result = mincore(reinterpret_cast<void *>(start), page, &resident);
    return result == 0 || errno != ENOMEM;
}

TEST(LargeArray, FreedLargeBlocksLeaveNoMappingBehind) {
    // A larger block freed first is what makes a heap keep the next ones for itself.
    const std::size_t counts[] = {std::size_t{24} << 20U, std::size_t{3} << 20U, kHugePageSize,
                                  std::size_t{9} << 20U};
    for (const std::size_t count : counts) {
        const uint8_t *address = nullptr;
        {
            LargeArray<uint8_t> block = allocateLarge<uint8_t>(count);
            ASSERT_NE(block, nullptr);
            std::memset(block.get(), 1, count);
            address = block.get();
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(address) % kHugePageSize, 0U) << count;
            EXPECT_TRUE(mapped(address + count - 1));
        }
        EXPECT_FALSE(mapped(address)) << count << " bytes stayed mapped after being freed";
        EXPECT_FALSE(mapped(address + count - 1)) << count;
    }
}

TEST(LargeArray, SmallAndMovedBlocksAreFreedByTheirOwnKind) {
    LargeArray<int32_t> small = allocateLarge<int32_t>(1000);
    ASSERT_NE(small, nullptr);
    small[999] = 7;
    LargeArray<int32_t> large = allocateLarge<int32_t>(kHugePageSize);
    ASSERT_NE(large, nullptr);
    const int32_t *address = large.get();
    large[kHugePageSize - 1] = 7;
    LargeArray<int32_t> moved = std::move(large);
    small = nullptr;
    EXPECT_EQ(moved[kHugePageSize - 1], 7);
    moved = nullptr;
    EXPECT_FALSE(mapped(address));
    EXPECT_EQ(allocateLarge<int32_t>(SIZE_MAX / 2), nullptr);
}

} // namespace
