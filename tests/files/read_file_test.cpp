#include "files/read_file.h"
#include "settings/config.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

TEST(ReadWholeFile, GivesBytesOrNothingWithoutThrowing)
{
    TempFolder folder;
    const fs::path file = folder.path() / "a.bin";
    write_file_text(file, std::string("x\0y", 3));
    EXPECT_EQ(read_whole_file(file), std::optional<std::string>(std::string("x\0y", 3)));
    EXPECT_EQ(read_whole_file(folder.path() / "missing"), std::nullopt);
    // A folder opens as a stream but fails on the first read.
    EXPECT_EQ(read_whole_file(folder.path()), std::nullopt);
}

TEST(ReadWholeFile, ConfigThatIsAFolderGivesTheDefaults)
{
    TempFolder folder;
    fs::create_directory(folder.path() / "config.json");
    EXPECT_EQ(load_config(folder.path()), default_config());
}
