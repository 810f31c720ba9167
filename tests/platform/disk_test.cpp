#include "platform/disk.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

TEST(Disk, MeasuresAnExistingFolderAndFailsOnAMissingOne)
{
    TempFolder folder;
    auto free_bytes = volume_free_bytes(folder.path());
    ASSERT_TRUE(free_bytes) << free_bytes.error();
    EXPECT_GT(*free_bytes, 0u);

    auto missing = volume_free_bytes(folder.path() / "absent");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("(os error 2)"), std::string::npos) << missing.error();
}
