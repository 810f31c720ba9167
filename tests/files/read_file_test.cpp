/*
 * Checks that reading a whole file yields its exact bytes, or nothing when the path is missing, a
 * folder, a device or a named pipe. It also checks that the settings, session, listing and
 * obs-websocket readers treat such paths as unreadable and give their default or empty results.
 * Each named-pipe case runs its reader through call_beside_pipe, so a reader that blocks fails the
 * test instead of hanging it.
 */
#include "files/read_file.h"
#include "obs/obs_settings.h"
#include "session/listing.h"
#include "session/session.h"
#include "settings/config.h"
#include "support/named_pipe.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <functional>

namespace fs = std::filesystem;

TEST(ReadWholeFile, GivesBytesOrNothingWithoutThrowing)
{
    TempFolder folder;
    const fs::path file = folder.path() / "a.bin";
    // The length is given because the literal's embedded NUL would otherwise end the string after
    // "x".
    write_file_text(file, std::string("x\0y", 3));
    EXPECT_EQ(read_whole_file(file), std::optional<std::string>(std::string("x\0y", 3)));
    write_file_text(file, "");
    // An empty file still reads as an empty string, unlike the failure cases below.
    EXPECT_EQ(read_whole_file(file), std::optional<std::string>(""));
    EXPECT_EQ(read_whole_file(folder.path() / "missing"), std::nullopt);
    EXPECT_EQ(read_whole_file(folder.path()), std::nullopt);
    EXPECT_EQ(read_whole_file("/dev/null"), std::nullopt); // a device, not a file
}

TEST(ReadWholeFile, ConfigThatIsAFolderGivesTheDefaults)
{
    TempFolder folder;
    fs::create_directory(folder.path() / "config.json");
    EXPECT_EQ(load_config(folder.path()), default_config());
}

// A named pipe where a file is read would block the reader until someone
// writes into it: for ever in the window, the installation mode or the
// recording start. Each reader takes it for an unreadable file at once.
TEST(ReadWholeFile, NamedPipeInPlaceOfAFileIsUnreadable)
{
    TempFolder folder;
    const fs::path day = folder.path() / "2026-12-13";
    const fs::path session = day / "cours.session.json";
    const fs::path obs_root = folder.path() / "obs";
    const fs::path ws_config = obs_settings_dir(obs_root) / "plugin_config" / "obs-websocket" / "config.json";
    struct Case {
        const char* what;
        fs::path pipe;
        std::function<bool()> read_as_unreadable;
    };
    // Each lambda returns true only when its reader took the pipe for an unreadable file; the
    // session path serves two cases.
    const Case cases[] = {
        {"any file", folder.path() / "a.bin", [&] { return !read_whole_file(folder.path() / "a.bin"); }},
        {"settings", folder.path() / "config.json", [&] { return load_config(folder.path()) == default_config(); }},
        {"session file", session, [&] { return !read_session_file(session) && !read_recording_session_file(session); }},
        {"session listing", session,
         [&] { return list_sessions(folder.path(), 10).empty() && list_recording_sessions(folder.path()).empty(); }},
        {"obs-websocket settings", ws_config, [&] { return !read_ws_password(obs_root); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(c.pipe.parent_path());
        ASSERT_TRUE(make_named_pipe(c.pipe));
        std::optional<bool> unreadable = call_beside_pipe(c.pipe, c.read_as_unreadable);
        // An empty result means the reader was still blocked on the pipe.
        ASSERT_TRUE(unreadable) << "blocked on the named pipe";
        EXPECT_TRUE(*unreadable);
        // Removing the pipe lets the next case on the same session path make it again.
        fs::remove(c.pipe);
    }
}
