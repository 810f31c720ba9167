// Readiness rows measured on real things: a small tmpfs of known size and a
// meeting window opened on the test display.
#include "recorder/readiness.h"

#include "support/temp_folder.h"
#include "support/window_helper.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr int cannot_mount = 77;

// In a child with a mount namespace of its own (so nothing shows outside
// it), mounts a 3 MiB tmpfs on `folder` and checks the measure there.
int measure_small_tmpfs(const fs::path& folder)
{
    if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=3m") != 0)
        return cannot_mount;
    auto free_bytes = free_disk_bytes(folder / "jour" / "séance");
    if (free_bytes != 3u * 1024 * 1024)
        return 1;
    CheckRow row = disk_space_check(free_bytes, Quality::Economique, 1h);
    if (row.level != CheckLevel::Blocking ||
        row.text != "Il reste 3 Mo sur le disque et il en faut environ 848 Mo pour 1 h. Libérez de la place ou "
                    "choisissez une qualité plus légère.")
        return 2;
    return 0;
}

} // namespace

TEST(FreeDiskBytes, GivesTheExactFreeSpaceOfASmallVolume)
{
    TempFolder folder;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(measure_small_tmpfs(folder.path()));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == cannot_mount)
        GTEST_SKIP() << "no right to mount a tmpfs in a namespace of our own";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: wrong measure, 2: wrong row";
}

TEST(MeetingSoundAdvice, TurnsReadyOnceTheZoomMeetingIsOpen)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display";
    auto display = hold_display_open();
    ASSERT_TRUE(display);
    EXPECT_EQ(meeting_sound_advice(VisioKind::Zoom, enum_visible_windows()).level, CheckLevel::Warning);

    TempFolder folder;
    fs::path fake_zoom = folder.path() / "Zoom.exe";
    fs::copy_file(MORVELA_WINDOW_HELPER, fake_zoom);
    auto zoom = start_window_helper({"mapped", "n'importe quel titre", "ConfMultiTabContentWndClass"}, fake_zoom);
    ASSERT_TRUE(zoom) << zoom.error();
    EXPECT_EQ(meeting_sound_advice(VisioKind::Zoom, enum_visible_windows()).level, CheckLevel::Ready);
}
