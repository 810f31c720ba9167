#include "session/names.h"

#include "support/scoped_env.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <regex>

namespace fs = std::filesystem;

TEST(SanitizeFileName, CleansTypedNames)
{
    const std::string a79(79, 'a');
    std::string e80;
    for (int i = 0; i < 80; ++i)
        e80 += "é";
    struct Case {
        std::string typed;
        std::string expected;
    };
    const Case cases[] = {
        // Nothing usable left.
        {"", "formation"},
        {"    ", "formation"},
        {"...", "formation"},
        {" . . . ", "formation"},
        {"\"<>:/\\|?*%", "formation"},
        {"\t\r\n\v\f", "formation"},
        // Forbidden characters become spaces, runs collapse, ends are trimmed.
        {"  Réunion : budget 2025 ?  ", "Réunion budget 2025"},
        {"cours 50% du temps", "cours 50 du temps"},
        {"a/b\\c", "a b c"},
        // Every white space and control character counts as one space.
        {"a\tb\nc\u00A0d", "a b c d"},
        {"a\u0085b\u2028c\u3000d\u202Fe\u1680f", "a b c d e f"},
        {"a\x01" "b\x7F" "c\u0090d", "a b c d"},
        // Dots go from the ends only; other characters all stay.
        {"...Projet final...", "Projet final"},
        {"notes 1.2", "notes 1.2"},
        {". .x. .", "x"},
        {"Réunion 🎥 日本語", "Réunion 🎥 日本語"},
        // Device names Windows reserves, whatever follows the first dot.
        {"con", "formation"},
        {"Con.txt", "formation"},
        {"nul", "formation"},
        {"LPT1", "formation"},
        {"com0", "formation"},
        {"aux.a.b", "formation"},
        {" prn. ", "formation"},
        {"COM10", "COM10"},
        {"console", "console"},
        {"auxiliaire", "auxiliaire"},
        {"x.con", "x.con"},
        // 80 code points at most, cut before the ends are trimmed.
        {std::string(100, 'b'), std::string(80, 'b')},
        {a79 + " .", a79},
        {e80, e80},
        {e80 + "é", e80},
        // Bytes that are not UTF-8 do not break the name.
        {"a\xFF" "b", "a\uFFFDb"},
        {"\xC3", "\uFFFD"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sanitize_file_name(c.typed), c.expected) << "typed: \"" << c.typed << '"';
}

// A Linux file name holds 255 bytes: 80 characters of three or four bytes
// would not leave room for the session's files.
TEST(SanitizeFileName, CutsNamesSoThatEverySessionFileFitsOnLinux)
{
    auto repeat = [](const std::string& piece, size_t count) {
        std::string text;
        for (size_t i = 0; i < count; ++i)
            text += piece;
        return text;
    };
    // 255 bytes less the longest suffix a name can take (" 2026-12-13
    // 09-05-00") and the longest ending (".session.json.tmp").
    ASSERT_EQ(session_name_max_bytes(255), 218u);

    struct Case {
        const char* what;
        std::string typed;
        std::optional<size_t> file_name_bytes;
        std::string expected;
    };
    const Case cases[] = {
        {"80 CJK characters", repeat("日", 80), 255, repeat("日", 72)},
        {"80 emoji", repeat("🎥", 80), 255, repeat("🎥", 54)},
        // 217 bytes: the next character, of three bytes, no longer fits.
        {"mixed", repeat("日🎥", 40), 255, repeat("日🎥", 31)},
        {"ASCII", repeat("a", 90), 255, repeat("a", 80)},
        {"accented letters", repeat("é", 80), 255, repeat("é", 80)},
        // Spaces and dots left at the end by the cut go too.
        {"cut after a space and a dot", repeat("日", 72) + " .日", 255, repeat("日", 72)},
        {"80 CJK characters on Windows", repeat("日", 90), std::nullopt, repeat("日", 80)},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = sanitize_file_name(c.typed, c.file_name_bytes);
        EXPECT_EQ(name, c.expected);
        if (!c.file_name_bytes)
            continue;
        // The longest files a recording can make from the name can be made.
        for (const std::string& file : {name + " 2026-12-13 09-05-00.session.json.tmp",
                                        name + " (1000).session.json.tmp", name + " (1000).reperes.csv"}) {
            EXPECT_NO_THROW(write_file_text(folder.path() / file, "x")) << file.size() << " bytes";
        }
    }
    // This system's own limit applies by default.
    EXPECT_EQ(sanitize_file_name(repeat("🎥", 80)), repeat("🎥", 54));
}

class UniqueSessionName : public ::testing::Test {
protected:
    void touch(const std::string& name) { write_file_text(folder.path() / name, "x"); }

    TempFolder folder;
};

TEST_F(UniqueSessionName, NumbersTheFirstFreeName)
{
    EXPECT_EQ(unique_session_name(folder.path(), "formation"), "formation");
    touch("formation.mp4");
    EXPECT_EQ(unique_session_name(folder.path(), "formation"), "formation (2)");
    touch("formation (2).mkv");
    EXPECT_EQ(unique_session_name(folder.path(), "formation"), "formation (3)");
    // Other files of the same stem take nothing.
    touch("formation (3).txt");
    touch("formation (3).session.json.tmp");
    EXPECT_EQ(unique_session_name(folder.path(), "formation"), "formation (3)");
}

TEST_F(UniqueSessionName, EachKindOfFileTakesTheName)
{
    touch("a.session.json");
    fs::create_directory(folder.path() / "b.mp4");
    EXPECT_EQ(unique_session_name(folder.path(), "a"), "a (2)");
    EXPECT_EQ(unique_session_name(folder.path(), "b"), "b (2)");
    // A link that leads nowhere cannot be examined, so it counts as free.
    fs::create_symlink(folder.path() / "absent", folder.path() / "c.mkv");
    EXPECT_EQ(unique_session_name(folder.path(), "c"), "c");
    // Nor can anything in a folder that does not exist.
    EXPECT_EQ(unique_session_name(folder.path() / "absent", "formation"), "formation");
}

TEST_F(UniqueSessionName, SuffixMayPassTheLengthLimit)
{
    const std::string name = sanitize_file_name(std::string(90, 'n'));
    touch(name + ".mp4");
    EXPECT_EQ(unique_session_name(folder.path(), name), name + " (2)");
}

TEST_F(UniqueSessionName, FallsBackToATimeStampedName)
{
    touch("formation.mp4");
    touch("formation (2).mkv");
    touch("formation (3).session.json");
    const auto before = std::chrono::system_clock::now();
    const std::string name = unique_session_name(folder.path(), "formation", 3);
    const auto after = std::chrono::system_clock::now();

    // The name carries the local date and time of the call.
    auto local_text = [](std::chrono::system_clock::time_point instant) {
        std::time_t seconds = std::chrono::system_clock::to_time_t(instant);
        std::tm fields {};
        localtime_r(&seconds, &fields);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d %H-%M-%S", &fields);
        return std::string(text);
    };
    EXPECT_TRUE(name == "formation " + local_text(before) || name == "formation " + local_text(after)) << name;
    EXPECT_FALSE(fs::exists(folder.path() / (name + ".mp4")));
}

TEST(DayFolder, IsTheLocalDate)
{
    // At any instant these two zones, 26 hours apart, are on different dates,
    // and at most one of them shares the UTC date.
    const struct {
        const char* tz;
        std::chrono::hours offset;
    } zones[] = {{"<+14>-14", std::chrono::hours(14)}, {"<-12>+12", std::chrono::hours(-12)}};
    {
    ScopedEnv env;
    for (const auto& zone : zones) {
        env.set("TZ", zone.tz);
        auto date_at = [&](std::chrono::system_clock::time_point instant) {
            const std::chrono::year_month_day date(std::chrono::floor<std::chrono::days>(instant + zone.offset));
            char text[16];
            std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                          static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
            return std::string(text);
        };
        const auto before = std::chrono::system_clock::now();
        const fs::path folder = day_folder("/enregistrements");
        const auto after = std::chrono::system_clock::now();
        EXPECT_EQ(folder.parent_path(), fs::path("/enregistrements"));
        const std::string day = folder.filename().string();
        EXPECT_TRUE(day == date_at(before) || day == date_at(after)) << zone.tz << ": " << day;
    }
    }
    // The zone of the environment is back; have the C library read it again.
    tzset();
}

TEST(SoundTestFolder, IsInTheTemporaryFolder)
{
    TempFolder temp;
    ScopedEnv env;
    env.set("TMPDIR", temp.path().string());
    EXPECT_EQ(sound_test_folder(), temp.path() / "vardelis-essai");
    env.set("TMPDIR", (temp.path() / "absent").string());
    auto missing = sound_test_folder();
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("Dossier temporaire introuvable : ")) << missing.error();
}
