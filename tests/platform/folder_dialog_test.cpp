#include "platform/folder_dialog.h"

#include "support/scoped_env.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// A zenity stand-in on PATH: notes its arguments, prints `answer` and exits
// with `code`, as zenity does once the user has closed its dialog.
void put_zenity(const TempFolder& temp, const std::string& answer, int code)
{
    const std::filesystem::path script = temp.path() / "bin" / "zenity";
    std::filesystem::create_directories(script.parent_path());
    write_file_text(script, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"" + (temp.path() / "args").string() +
                                "\"\nprintf '%s\\n' '" + answer + "'\nexit " + std::to_string(code) + "\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
}

} // namespace

TEST(FolderDialog, TheChosenFolderACancelAndNoZenity)
{
    TempFolder temp;
    ScopedEnv env;
    env.set("PATH", (temp.path() / "bin").string());
    const std::filesystem::path start = temp.path() / "Vidéos";

    EXPECT_EQ(choose_folder("Dossier où ranger les enregistrements", start), std::nullopt) << "no zenity: a cancel";

    put_zenity(temp, "/home/vous/Cours", 0);
    EXPECT_EQ(choose_folder("Dossier où ranger les enregistrements", start), std::filesystem::path("/home/vous/Cours"));
    EXPECT_EQ(read_file_text(temp.path() / "args"), "--file-selection\n--directory\n--title=Dossier où ranger les "
                                                    "enregistrements\n--filename=" +
                                                        start.string() + "/\n");

    put_zenity(temp, "", 1);
    EXPECT_EQ(choose_folder("Dossier", std::nullopt), std::nullopt);
    EXPECT_EQ(read_file_text(temp.path() / "args"), "--file-selection\n--directory\n--title=Dossier\n");

    put_zenity(temp, "/tmp/x", 5);
    EXPECT_EQ(choose_folder("Dossier", std::nullopt), std::nullopt) << "any other exit is a cancel";
}
