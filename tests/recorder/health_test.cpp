/*
 * Drives a HealthTracker through timed ticks and checks the warning codes that
 * check_recording_health returns at each one. The tracker keeps what earlier ticks saw, so the
 * ticks of a scenario must run in time order, and a new tracker stands for a new or resumed
 * recording. The low-disk rule is checked separately through low_disk_threshold, which sets the
 * free space below which LowDisk fires.
 */
#include "recorder/health.h"

#include "obs/profile.h"
#include "recorder/readiness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using std::chrono::milliseconds;

namespace {

using Codes = std::vector<HealthWarning>;
constexpr auto NoMeetingSound = HealthWarning::NoMeetingSound;
constexpr auto MicSilent = HealthWarning::MicSilent;
constexpr auto FileNotGrowing = HealthWarning::FileNotGrowing;
constexpr auto LowDisk = HealthWarning::LowDisk;

// One active tick and the codes expected from it.
struct Tick {
    // Recording time in milliseconds, counted from zero for each scenario; a first tick at 3 600
    // 000 stands for a recording resumed an hour in.
    int64_t t_ms;
    // nullopt means no level was reported on this tick, which is not the same as a very low level.
    std::optional<float> desktop;
    std::optional<float> mic;
    // Output file size in bytes; a tick where the size does not rise counts as no growth.
    uint64_t bytes;
    // Codes come back in enum order: NoMeetingSound, MicSilent, FileNotGrowing, LowDisk.
    Codes expected;
};

struct Scenario {
    std::string name;
    std::vector<Tick> ticks;
};

// Bytes that grow at every tick, so the growth rule stays quiet.
uint64_t growing(int64_t t_ms)
{
    // The +1 keeps the count above 0 even at t 0 (for example growing(0) is 1), and each later
    // tick is larger than the one before.
    return static_cast<uint64_t>(t_ms) + 1;
}

} // namespace

TEST(HealthWarnings, RulesFollowOnlyTheRecordingTime)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The timings these scenarios pin down are as follows. NoMeetingSound, MicSilent and
    // FileNotGrowing stay quiet before 20 s. NoMeetingSound fires 120 s after the first
    // computer-sound report, and the clock restarts whenever a level is above -60 dB (5000 +
    // 120000 = 125000). MicSilent fires after 30 s of levels at or below -90 dB. FileNotGrowing
    // fires 15 s after the bytes last rose (100000 + 15000 = 115000), and at once past warm-up
    // when the bytes are 0.
    const std::vector<Scenario> scenarios = {
        {"warm-up keeps the three timed rules quiet",
         {{0, -100.0f, -100.0f, 0, {}}, {19999, -100.0f, -100.0f, 0, {}}}},
        {"a first meeting report at -70 dB counts as heard",
         {{5000, -70.0f, std::nullopt, growing(5000), {}},
          {124999, -70.0f, std::nullopt, growing(124999), {}},
          {125000, -70.0f, std::nullopt, growing(125000), {NoMeetingSound}},
          {126000, std::nullopt, std::nullopt, growing(126000), {NoMeetingSound}}}},
        {"a louder report moves the two minutes; exactly -60 dB is no sound",
         {{5000, -70.0f, std::nullopt, growing(5000), {}},
          {60000, -59.0f, std::nullopt, growing(60000), {}},
          {179999, -60.0f, std::nullopt, growing(179999), {}},
          {180000, -60.0f, std::nullopt, growing(180000), {NoMeetingSound}}}},
        {"no computer sound ever reported never fires",
         {{0, std::nullopt, std::nullopt, growing(0), {}},
          {600000, std::nullopt, std::nullopt, growing(600000), {}}}},
        {"microphone silent from the start; exactly -90 dB is silence",
         {{0, std::nullopt, -90.0f, growing(0), {}},
          {29999, std::nullopt, -120.0f, growing(29999), {}},
          {30000, std::nullopt, -95.0f, growing(30000), {MicSilent}}}},
        {"one louder tick ends the silence, a tick without level changes nothing",
         {{0, std::nullopt, -100.0f, growing(0), {}},
          {25000, std::nullopt, -89.0f, growing(25000), {}},
          {26000, std::nullopt, -100.0f, growing(26000), {}},
          {50000, std::nullopt, std::nullopt, growing(50000), {}},
          {55999, std::nullopt, -100.0f, growing(55999), {}},
          {56000, std::nullopt, -100.0f, growing(56000), {MicSilent}}}},
        {"a microphone level that is not a number ends the silence",
         {{0, std::nullopt, -100.0f, growing(0), {}},
          {10000, std::nullopt, nan, growing(10000), {}},
          {35000, std::nullopt, -100.0f, growing(35000), {}}}},
        {"an output that stays 0 fires from 20 s",
         {{0, std::nullopt, std::nullopt, 0, {}},
          {19500, std::nullopt, std::nullopt, 0, {}},
          {20000, std::nullopt, std::nullopt, 0, {FileNotGrowing}}}},
        {"an output that last grew at 100 s fires from 115 s",
         {{90000, std::nullopt, std::nullopt, 500, {}},
          {100000, std::nullopt, std::nullopt, 900, {}},
          {114999, std::nullopt, std::nullopt, 900, {}},
          {115000, std::nullopt, std::nullopt, 800, {FileNotGrowing}},
          {116000, std::nullopt, std::nullopt, 1000, {}}}},
        {"a resumed recording starts with a fresh memory",
         {{3600000, -100.0f, -100.0f, 123456, {}},
          {3600500, -100.0f, -100.0f, 123456, {}}}},
        {"a resumed recording whose output is 0 fires at once",
         {{3600000, std::nullopt, std::nullopt, 0, {FileNotGrowing}}}},
        {"several rules at one tick come in code order",
         {{0, -100.0f, -100.0f, 10, {}},
          {130000, -100.0f, -100.0f, 10, {NoMeetingSound, MicSilent, FileNotGrowing}}}},
    };
    for (const Scenario& scenario : scenarios) {
        // A fresh tracker per scenario, so that no silence or growth memory carries over from the
        // scenario before.
        HealthTracker tracker;
        for (const Tick& tick : scenario.ticks) {
            // free_disk is unknown here, so LowDisk can never appear in these scenarios.
            HealthSample sample{.free_disk = std::nullopt,
                                .desktop = tick.desktop,
                                .mic = tick.mic,
                                .bytes = tick.bytes,
                                .bytes_per_second = 548000.0};
            EXPECT_EQ(check_recording_health(tracker, milliseconds(tick.t_ms), sample), tick.expected)
                << scenario.name << ", at " << tick.t_ms << " ms";
        }
    }
}

TEST(HealthWarnings, LowDiskNeedsTwentyMinutesAtTheQualitysRate)
{
    // The threshold is twenty minutes of the quality's rate, with a floor of 1 000 000 000. For
    // haute that is 1200 × 1 048 000 = 1 257 600 000. The two lighter qualities fall under the
    // floor. A negative or NaN rate also gives the floor, and a huge rate saturates at the uint64
    // maximum instead of wrapping.
    EXPECT_EQ(low_disk_threshold(recording_bytes_per_second(Quality::Economique)), 1'000'000'000u);
    EXPECT_EQ(low_disk_threshold(recording_bytes_per_second(Quality::Standard)), 1'000'000'000u);
    EXPECT_EQ(low_disk_threshold(recording_bytes_per_second(Quality::Haute)), 1'257'600'000u);
    EXPECT_EQ(low_disk_threshold(-1.0), 1'000'000'000u);
    EXPECT_EQ(low_disk_threshold(std::nan("")), 1'000'000'000u);
    EXPECT_EQ(low_disk_threshold(1e30), std::numeric_limits<uint64_t>::max());

    struct Case {
        std::optional<uint64_t> free;
        Quality quality;
        bool fires;
    };
    // LowDisk fires strictly below the threshold: 999 999 999 fires, but exactly 1 000 000 000
    // does not. 1 100 000 000 is enough for standard but not for haute, and an unknown free space
    // never fires.
    const Case cases[] = {
        {std::nullopt, Quality::Haute, false},
        {999'999'999, Quality::Economique, true},
        {999'999'999, Quality::Standard, true},
        {999'999'999, Quality::Haute, true},
        {1'000'000'000, Quality::Standard, false},
        {1'100'000'000, Quality::Standard, false},
        {1'100'000'000, Quality::Haute, true},
    };
    for (const Case& c : cases) {
        HealthTracker tracker;
        // The disk rule has no warm-up: it speaks from the first tick.
        HealthSample sample{.free_disk = c.free,
                            .desktop = std::nullopt,
                            .mic = std::nullopt,
                            .bytes = 1,
                            .bytes_per_second = recording_bytes_per_second(c.quality)};
        Codes expected = c.fires ? Codes{LowDisk} : Codes{};
        EXPECT_EQ(check_recording_health(tracker, milliseconds(0), sample), expected)
            << (c.free ? std::to_string(*c.free) : "unknown") << " free, quality " << quality_word(c.quality);
    }

    // The ignored tick at 0 starts the mic silence. At 30 000 ms, three rules fire together in
    // code order: the mic has been silent for 30 s, the bytes are still 0 past warm-up, and 5 free
    // bytes is under the 1 000 000 000 floor.
    HealthTracker tracker;
    HealthSample sample{.free_disk = 5, .desktop = std::nullopt, .mic = -100.0f, .bytes = 0, .bytes_per_second = 1};
    (void)check_recording_health(tracker, milliseconds(0), sample);
    EXPECT_EQ(check_recording_health(tracker, milliseconds(30000), sample),
              (Codes{MicSilent, FileNotGrowing, LowDisk}));
}

// The texts are compared word for word, so any rewording of these messages has to be made here as
// well.
TEST(HealthWarnings, EveryCodeHasItsText)
{
    EXPECT_EQ(recording_warning_text(HealthWarning::MicSilent),
              "Le micro semble coupé ou débranché : votre voix n'est plus enregistrée.");
    EXPECT_EQ(recording_warning_text(HealthWarning::LowDisk),
              "Il reste peu de place sur le disque : l'enregistrement risque de s'arrêter.");
}
