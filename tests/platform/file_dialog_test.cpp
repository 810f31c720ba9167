#include "platform/file_dialog.h"

#include "support/scoped_env.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// A zenity stand-in on the PATH: writes its arguments one per line, prints
// `answer` and exits with `code`, as the real one does when a file is chosen
// (0) or the dialog is cancelled (1).
struct FakeZenity {
    TempFolder folder;
    ScopedEnv env;

    FakeZenity(const std::string& answer, int code)
    {
        const fs::path script = folder.path() / "zenity";
        write_file_text(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                                    (folder.path() / "args").string() + "\"\nprintf '%s' '" + answer +
                                    "'\nexit " + std::to_string(code) + "\n");
        fs::permissions(script, fs::perms::owner_all);
        env.set("PATH", folder.path().string());
    }

    std::string arguments() const { return read_file_text(folder.path() / "args"); }
};

const FileFilter VIDEOS{"Vidéos et sons", {"mp4", "mkv"}};

} // namespace

TEST(FileDialog, PatternsGiveBothCases)
{
    EXPECT_EQ(zenity_file_arguments("Vidéo à transcrire", VIDEOS),
              (std::vector<std::string>{"--file-selection", "--title=Vidéo à transcrire",
                                        "--file-filter=Vidéos et sons | *.mp4 *.MP4 *.mkv *.MKV"}));
}

TEST(FileDialog, ChosenFileCancelAndMissingZenity)
{
    {
        FakeZenity zenity("/home/moi/réunion du lundi.mp4\n", 0);
        EXPECT_EQ(choose_file_to_open("Vidéo à transcrire", VIDEOS), fs::path("/home/moi/réunion du lundi.mp4"));
        EXPECT_EQ(zenity.arguments(),
                  "--file-selection\n--title=Vidéo à transcrire\n--file-filter=Vidéos et sons | *.mp4 *.MP4 *.mkv "
                  "*.MKV\n");
    }
    {
        FakeZenity zenity("", 1);
        EXPECT_EQ(choose_file_to_open("Vidéo à transcrire", VIDEOS), std::nullopt);
    }
    TempFolder empty;
    ScopedEnv env;
    env.set("PATH", empty.path().string());
    EXPECT_EQ(choose_file_to_open("Vidéo à transcrire", VIDEOS), std::nullopt) << "no zenity reads as a cancel";
}
