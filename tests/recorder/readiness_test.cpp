/*
 * Checks the readiness rows built from free disk space, the chosen quality and the planned length,
 * and from the meeting kind and its open windows, together with the free-space measure behind the
 * disk row. Each row is compared whole, including its text, title, level and offered fix, so a
 * change in thresholds, rounding or wording shows up here.
 */
#include "recorder/readiness.h"

#include "platform/disk.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

using namespace std::chrono_literals;

// A row is Ready when free space is at least 1.25 times the estimate, Warning from the estimate up
// to that, and Blocking below it. A Blocking row offers EconomicQuality only when a lighter
// quality exists. Sizes use decimal units with a comma: two decimals in Go, and whole Mo under one
// Go.
TEST(DiskSpaceCheck, ComparesTheFreeSpaceWithTheEstimate)
{
    struct Case {
        // nullopt stands for a free space that could not be measured, which always gives a Warning
        // without a fix.
        std::optional<uint64_t> free_bytes;
        Quality quality;
        // The length is shown in hours with a comma, for example 2 h 30 shows as "2,5 h"; zero
        // gives "0 h" and an estimate of "0 Mo".
        std::chrono::nanoseconds planned;
        CheckLevel level;
        CheckFix fix;
        const char* text;
    };
    const Case cases[] = {
        // 3 h of standard: 3 x 3600 x 548 000 = 5 918 400 000 bytes; 1.25 times that is 7 398 000 000.
        {8'000'000'000, Quality::Standard, 3h, CheckLevel::Ready, CheckFix::NoFix,
         "8,00 Go libres (environ 5,92 Go nécessaires pour 3 h)."},
        {7'398'000'000, Quality::Standard, 3h, CheckLevel::Ready, CheckFix::NoFix,
         "7,40 Go libres (environ 5,92 Go nécessaires pour 3 h)."},
        {7'000'000'000, Quality::Standard, 3h, CheckLevel::Warning, CheckFix::NoFix,
         "Juste assez de place : 7,00 Go libres pour environ 5,92 Go nécessaires."},
        {5'918'400'000, Quality::Standard, 3h, CheckLevel::Warning, CheckFix::NoFix,
         "Juste assez de place : 5,92 Go libres pour environ 5,92 Go nécessaires."},
        {5'918'399'999, Quality::Standard, 3h, CheckLevel::Blocking, CheckFix::EconomicQuality,
         "Il reste 5,92 Go sur le disque et il en faut environ 5,92 Go pour 3 h. Libérez de la place ou choisissez "
         "une qualité plus légère."},
        {100'000'000, Quality::Haute, 2h + 30min, CheckLevel::Blocking, CheckFix::EconomicQuality,
         "Il reste 100 Mo sur le disque et il en faut environ 9,43 Go pour 2,5 h. Libérez de la place ou "
         "choisissez une qualité plus légère."},
        // Already economique: nothing lighter to offer.
        {100'000'000, Quality::Economique, 1h, CheckLevel::Blocking, CheckFix::NoFix,
         "Il reste 100 Mo sur le disque et il en faut environ 848 Mo pour 1 h. Libérez de la place ou choisissez "
         "une qualité plus légère."},
        // 2.995 h is within 0.01 of 3.
        {50'000'000'000, Quality::Economique, 10782s, CheckLevel::Ready, CheckFix::NoFix,
         "50,00 Go libres (environ 2,54 Go nécessaires pour 3 h)."},
        {50'000'000'000, Quality::Economique, 0s, CheckLevel::Ready, CheckFix::NoFix,
         "50,00 Go libres (environ 0 Mo nécessaires pour 0 h)."},
        {0, Quality::Economique, 0s, CheckLevel::Ready, CheckFix::NoFix,
         "0 Mo libres (environ 0 Mo nécessaires pour 0 h)."},
        {std::nullopt, Quality::Haute, 3h, CheckLevel::Warning, CheckFix::NoFix, "Espace libre inconnu."},
    };
    for (const Case& c : cases) {
        CheckRow row = disk_space_check(c.free_bytes, c.quality, c.planned);
        // The row title is always "Espace disque"; the message prints the free space and the row's
        // text so a failing case can be told apart.
        EXPECT_EQ(row, (CheckRow{c.text, "Espace disque", c.level, c.fix}))
            << (c.free_bytes ? std::to_string(*c.free_bytes) : "unknown") << " / " << row.text;
    }
}

// nanoseconds::max is about 9.22 × 10^9 s. At haute's 1 048 000 bytes per second that gives about
// 9.67 × 10^15 bytes, which the row prints as 9666093,89 Go.
TEST(DiskSpaceCheck, ExtremePlansStayInRange)
{
    // About 292 years of "haute": an estimate near 10^16 bytes, not a wrapped count.
    CheckRow row = disk_space_check(10'000'000'000, Quality::Haute, std::chrono::nanoseconds::max());
    EXPECT_EQ(row.level, CheckLevel::Blocking);
    EXPECT_NE(row.text.find("environ 9666093,89 Go"), std::string::npos) << row.text;
    // A negative plan needs no space, so even 1 000 000 free bytes is Ready.
    row = disk_space_check(1'000'000, Quality::Haute, -1h);
    EXPECT_EQ(row.level, CheckLevel::Ready) << row.text;
}

TEST(MeetingSoundAdvice, DependsOnTheKindAndTheZoomMeetingWindow)
{
    // Both windows belong to Zoom.exe; the meeting window differs from the main one by its class.
    const std::vector<WindowInfo> meeting{{"Réunion", "ConfMultiTabContentWndClass", "Zoom.exe"}};
    const std::vector<WindowInfo> main_window{{"Zoom", "ZPPTMainFrmWndClassEx", "Zoom.exe"}};
    const std::string other_kinds =
        "Tout le son de l'ordinateur sera enregistré, notifications comprises. Activez « Ne pas déranger » dans "
        "Windows. (Cette configuration n'a pas encore été essayée.)";
    struct Case {
        VisioKind visio;
        const std::vector<WindowInfo>* windows;
        CheckLevel level;
        std::string text;
    };
    // Only Zoom with its meeting window open is Ready. New Teams stays a Warning even with that
    // window present, and classic Teams and Autre share one text.
    const Case cases[] = {
        {VisioKind::Zoom, &meeting, CheckLevel::Ready,
         "Réunion Zoom détectée : son enregistré seul, sans les notifications."},
        {VisioKind::Zoom, &main_window, CheckLevel::Warning,
         "La réunion Zoom n'est pas ouverte. Ouvrez-la avant de démarrer pour isoler son son ; sinon tout le son de "
         "l'ordinateur sera enregistré."},
        {VisioKind::TeamsNouveau, &meeting, CheckLevel::Warning,
         "Avec la nouvelle version de Teams, le son ne peut pas être isolé : tout le son de l'ordinateur sera "
         "enregistré, notifications comprises. Activez « Ne pas déranger » dans Windows."},
        {VisioKind::TeamsClassique, &meeting, CheckLevel::Warning, other_kinds},
        {VisioKind::Autre, &main_window, CheckLevel::Warning, other_kinds},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(meeting_sound_advice(c.visio, *c.windows),
                  (CheckRow{c.text, "Son de la réunion", c.level, CheckFix::NoFix}))
            << visio_kind_word(c.visio);
    }
}

TEST(FreeDiskBytes, MeasuresAMissingFolderOnItsNearestExistingParent)
{
    TempFolder folder;
    // The free space of the existing folder is the reference for the missing path below it.
    auto parent = volume_free_bytes(folder.path());
    // Neither "pas encore" nor "créé" exists, so the measure has to fall back to folder.path().
    auto missing = free_disk_bytes(folder.path() / "pas encore" / "créé");
    ASSERT_TRUE(parent) << parent.error();
    ASSERT_TRUE(missing);
    // Other programs write to the same volume meanwhile.
    uint64_t difference = *parent > *missing ? *parent - *missing : *missing - *parent;
    EXPECT_LT(difference, 256u * 1024 * 1024);

    // A file stands for its own volume too.
    write_file_text(folder.path() / "fichier", "x");
    // Measuring below a regular file still succeeds, since the file is the nearest existing
    // ancestor.
    EXPECT_TRUE(free_disk_bytes(folder.path() / "fichier" / "dessous"));
}

TEST(FreeDiskBytes, APathWithoutAnyExistingAncestorGivesNothing)
{
    // An empty path gives no value, and so does a relative path whose first component does not
    // exist.
    EXPECT_FALSE(free_disk_bytes(""));
    EXPECT_FALSE(free_disk_bytes("nulle-part-ici/dossier"));
}
