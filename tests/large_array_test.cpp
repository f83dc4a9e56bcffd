// Large blocks: aligned to huge pages, and given back to the system when freed, whatever was
// allocated and freed before them.
#include "field_pair.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

using namespace sdf;

namespace {

// Whether any mapping of the process holds address, by /proc/self/maps ("start-end ..." in
// hexadecimal, end excluded).
bool mapped(std::uintptr_t address) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::uintptr_t start = 0;
        std::uintptr_t end = 0;
        char dash = 0;
        fields >> std::hex >> start >> dash >> end;
        if (address >= start && address < end) {
            return true;
        }
    }
    return false;
}

TEST(LargeArray, FreedLargeBlocksLeaveNoMappingBehind) {
    // A larger block freed first is what makes a heap keep the next ones for itself.
    const std::size_t counts[] = {std::size_t{24} << 20U, std::size_t{3} << 20U, kHugePageSize,
                                  std::size_t{9} << 20U};
    for (const std::size_t count : counts) {
        std::uintptr_t address = 0;
        {
            LargeArray<uint8_t> block = allocateLarge<uint8_t>(count);
            ASSERT_NE(block, nullptr);
            std::memset(block.get(), 1, count);
            address = reinterpret_cast<std::uintptr_t>(block.get());
            EXPECT_EQ(address % kHugePageSize, 0U) << count;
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
    const auto address = reinterpret_cast<std::uintptr_t>(large.get());
    large[kHugePageSize - 1] = 7;
    LargeArray<int32_t> moved = std::move(large);
    small = nullptr;
    EXPECT_EQ(moved[kHugePageSize - 1], 7);
    moved = nullptr;
    EXPECT_FALSE(mapped(address));
    EXPECT_EQ(allocateLarge<int32_t>(SIZE_MAX / 2), nullptr);
}

} // namespace
