// Giving large blocks' pages back on several threads: every page of every block that is a
// mapping of its own, across blocks of whole and partial steps, and the coverage fields' blocks.
#include "coverage_fields.h"
#include "release_pages.h"
#include "resident_pages.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

using namespace sdf;

namespace {

// Blocks of 6, 8 and 2 MiB (a step and a half, two steps, half a step) with a block from the
// heap and an empty one between them, on every count of threads: none of their pages held
// after, and all of them with one thread, which leaves the pages to the freeing.
TEST(ReleasePages, EveryPageOfEveryMappedBlockGoesBack) {
    for (const int32_t threads : {1, 2, 3, 8, 64}) {
        LargeArray<uint32_t> blocks[] = {allocateLarge<uint32_t>(6U << 18U),
                                         allocateLarge<uint32_t>(1000), LargeArray<uint32_t>(),
                                         allocateLarge<uint32_t>(8U << 18U),
                                         allocateLarge<uint32_t>(2U << 18U)};
        std::size_t before = 0;
        for (const LargeArray<uint32_t> &block : blocks) {
            if (block) {
                std::memset(block.get(), 0x5A, block.get_deleter().bytes);
            }
            before += residentPages(block);
        }
        ASSERT_EQ(before, (16U << 20U) / static_cast<std::size_t>(sysconf(_SC_PAGESIZE)));
        MappedBlock mapped[std::size(blocks)];
        for (std::size_t b = 0; b < std::size(blocks); ++b) {
            mapped[b] = mappedBlockOf(blocks[b]);
        }
        releasePages(mapped, std::size(mapped), threads);
        std::size_t after = 0;
        for (const LargeArray<uint32_t> &block : blocks) {
            after += residentPages(block);
        }
        EXPECT_EQ(after, threads == 1 ? before : 0U) << threads << " threads";
        EXPECT_EQ(blocks[1][999], 0x5A5A5A5AU) << "the heap's block was changed";
    }
}

// The coverage fields of both forms: after the release on four threads no block that is a
// mapping of its own holds a page.
TEST(ReleasePages, CoverageFieldsOfEitherFormGoBack) {
    for (const CoverageForm form : {CoverageForm::propagated, CoverageForm::exact}) {
        const int32_t width = 1500;
        const int32_t height = 1100;
        CoverageFields fields;
        Error error = {};
        ASSERT_TRUE(allocateCoverageFields(width, height, form, fields, error)) << error.text;
        for (int32_t y = 0; y < height; ++y) {
            uint8_t *row = coverageRow(fields.field, y);
            for (int32_t x = 0; x < width; ++x) {
                const int32_t dx = x - width / 2;
                const int32_t dy = y - height / 2;
                const int32_t squared = dx * dx + dy * dy;
                row[x] = squared < 300 * 300 ? 255 : squared < 302 * 302 ? 128 : 0;
            }
        }
        prepareCoverageFields(fields, 2);
        const CoverageField &f = fields.field;
        auto held = [&f] {
            return residentPages(f.coverage) + residentPages(f.pieces) +
                   residentPages(f.towardsDark) + residentPages(f.towardsBright) +
                   residentPages(f.packedDark) + residentPages(f.packedBright) +
                   residentPages(f.toHard) + residentPages(f.toEdge);
        };
        ASSERT_GT(held(), 0U);
        releaseCoverageFieldPages(fields, 4);
        EXPECT_EQ(held(), 0U) << (form == CoverageForm::exact ? "exact" : "propagated");
        freeCoverageFields(fields, 4);
        EXPECT_FALSE(fields.field.coverage || fields.field.pieces);
    }
}

} // namespace
