#include "tools/hashing_writer.h"

#include "support/temp_folder.h"
#include "support/tool_fixtures.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

TEST(HashingWriter, WritesAndDigestsThePiecesInTheirOrderWhateverTheirSizes)
{
    TempFolder temp;
    const fs::path path = temp.path() / "out.bin";
    std::string bytes;
    for (size_t i = 0; bytes.size() < 10'000; ++i)
        bytes += std::to_string(i * 7919) + ",";

    for (size_t piece : {1ul, 7ul, 1000ul, 4096ul, bytes.size()}) {
        auto file = OutputFile::create(path);
        ASSERT_TRUE(file);
        HashingWriter writer(std::move(*file), 1024);
        for (size_t at = 0; at < bytes.size(); at += piece)
            ASSERT_TRUE(writer.append(std::string_view(bytes).substr(at, piece)));
        EXPECT_EQ(writer.handed(), bytes.size() / 1024 * 1024);
        auto written = writer.finish();
        ASSERT_TRUE(written);
        EXPECT_EQ(written->bytes, bytes.size());
        EXPECT_EQ(sha256_hex(written->sha256), sha256_hex_of(bytes)) << piece;
        EXPECT_EQ(read_file_text(path), bytes) << piece;
    }
}

TEST(HashingWriter, AWriteErrorOnItsThreadStopsTheReceivingSide)
{
    auto full = OutputFile::create("/dev/full");
    ASSERT_TRUE(full);
    HashingWriter writer(std::move(*full), 1024);
    const std::string block(1024, 'x');
    std::expected<void, std::error_code> taken;
    // Once the few blocks in flight are used up, an append waits for the
    // writing thread and sees its error.
    for (int i = 0; i < 8 && taken; ++i)
        taken = writer.append(block);
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error(), std::errc::no_space_on_device);
    // A caller that goes on is refused with the same error, however little it adds.
    for (std::string_view more : {std::string_view("x"), std::string_view(block)}) {
        auto again = writer.append(more);
        ASSERT_FALSE(again);
        EXPECT_EQ(again.error(), std::errc::no_space_on_device);
    }
    EXPECT_FALSE(writer.finish());

    // An unfinished writer stops its thread when dropped.
    auto file = OutputFile::create("/dev/null");
    ASSERT_TRUE(file);
    HashingWriter dropped(std::move(*file), 1024);
    ASSERT_TRUE(dropped.append(block + block));
}
