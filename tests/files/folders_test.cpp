/*
 * Checks how the data folder and the recordings folders are chosen from environment variables,
 * with table-driven cases that set or unset every variable read before each call. The expected
 * results show the rule: a variable counts only when it holds an absolute path. A relative or
 * empty one is passed over, except USERPROFILE, which then ends the search with no folder.
 */
#include "files/folders.h"

#include "support/scoped_env.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// nullptr: the variable is unset.
void set_or_unset(ScopedEnv& env, const char* name, const char* value)
{
    // An empty string is set, not unset, so a case can tell an empty variable from a missing one.
    if (value)
        env.set(name, value);
    else
        env.unset(name);
}

} // namespace

TEST(Folders, DataFolderComesFromLocalAppDataThenTheXdgDataFolder)
{
    TempFolder temp;
    std::string local = (temp.path() / "Local").string();
    std::string xdg = (temp.path() / "xdg").string();
    std::string home = (temp.path() / "home").string();
    struct Case {
        const char* local_app_data;
        const char* xdg_data_home;
        const char* home;
        std::optional<fs::path> expected;
    };
    // LOCALAPPDATA wins over XDG_DATA_HOME, which wins over HOME plus .local/share. An empty
    // LOCALAPPDATA and relative values such as "AppData/Local" or "xdg" are skipped, and a
    // relative HOME leaves no folder at all.
    const Case cases[] = {
        {local.c_str(), xdg.c_str(), home.c_str(), fs::path(local) / "Vardelis"},
        {nullptr, xdg.c_str(), home.c_str(), fs::path(xdg) / "Vardelis"},
        {"", nullptr, home.c_str(), fs::path(home) / ".local/share/Vardelis"},
        {"AppData/Local", "xdg", home.c_str(), fs::path(home) / ".local/share/Vardelis"},
        {"C:", nullptr, nullptr, std::nullopt},
        {nullptr, nullptr, "home", std::nullopt},
    };
    // Every case sets or unsets all three variables, so no case depends on what the one before
    // left.
    for (const Case& c : cases) {
        ScopedEnv env;
        set_or_unset(env, "LOCALAPPDATA", c.local_app_data);
        set_or_unset(env, "XDG_DATA_HOME", c.xdg_data_home);
        set_or_unset(env, "HOME", c.home);
        EXPECT_EQ(data_dir(), c.expected) << (c.local_app_data ? c.local_app_data : "(unset)");
    }
}

TEST(Folders, DefaultRecordingsFolderComesFromTheProfileThenHome)
{
    TempFolder temp;
    std::string profile = (temp.path() / "profil").string();
    std::string home = (temp.path() / "home").string();
    const fs::path videos = fs::path("Videos") / "Enregistrements de formation";
    struct Case {
        const char* user_profile;
        const char* home;
        std::optional<fs::path> expected;
    };
    // Unlike an empty LOCALAPPDATA, an empty or relative USERPROFILE is not skipped: it gives no
    // folder even though HOME is usable.
    const Case cases[] = {
        {profile.c_str(), home.c_str(), profile / videos},
        {nullptr, home.c_str(), home / videos},
        // A broken USERPROFILE is not replaced by the home folder.
        {"profil", home.c_str(), std::nullopt},
        {"", home.c_str(), std::nullopt},
        {nullptr, "home", std::nullopt},
        {nullptr, nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        ScopedEnv env;
        set_or_unset(env, "USERPROFILE", c.user_profile);
        set_or_unset(env, "HOME", c.home);
        EXPECT_EQ(default_recordings_dir(), c.expected) << (c.user_profile ? c.user_profile : "(unset)");
    }
}

TEST(Folders, EffectiveRecordingsFolderTakesTheDefaultOnlyWhenNoneIsConfigured)
{
    TempFolder temp;
    const fs::path chosen = temp.path() / "Cours";
    const fs::path fallback = temp.path() / "Videos" / "Enregistrements de formation";
    struct Case {
        std::optional<fs::path> configured;
        bool has_profile;
        std::optional<fs::path> expected;
    };
    // A configured absolute folder is kept whatever the profile, but a relative or empty one gives
    // nothing rather than falling back to the default.
    const Case cases[] = {
        {chosen, true, chosen},
        {chosen, false, chosen},
        {std::nullopt, true, fallback},
        {std::nullopt, false, std::nullopt},
        {fs::path("Cours"), true, std::nullopt},
        {fs::path(), true, std::nullopt},
    };
    for (const Case& c : cases) {
        ScopedEnv env;
        // Without a profile, USERPROFILE is made relative rather than unset, so the HOME fallback
        // cannot supply a default either.
        if (c.has_profile)
            env.set("USERPROFILE", temp.path().string());
        else
            env.set("USERPROFILE", "relatif");
        EXPECT_EQ(effective_recordings_dir(c.configured), c.expected)
            << (c.configured ? c.configured->string() : "(none)");
    }
}
