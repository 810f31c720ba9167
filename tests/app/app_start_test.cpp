/*
 * Checks what the App reads and settles before its first frame: the stored choices and zoom from
 * config.json, the chosen screen, the defaults without a data folder, and sessions left
 * "recording" by an earlier run. What happens to those sessions depends on whether the driver has
 * an OBS executable and whether OBS is still running.
 */
#include "app/app.h"

#include "session/session.h"
#include "support/app_driver.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Starts from the defaults and applies `change`, so each fixture only states the field it cares
// about.
Config config_with(auto change)
{
    Config config = default_config();
    change(config);
    return config;
}

struct ChoiceCase {
    std::string name;
    std::string config_text; // config.json
    float zoom;
    Quality quality;
    VisioKind visio;
};

Monitor monitor(const std::string& id, bool primary)
{
    Monitor m;
    m.id = id;
    m.name = id;
    m.width = 1920;
    m.height = 1080;
    m.primary = primary;
    return m;
}

// A session as an earlier run would leave it if it stopped in the middle of a recording: state
// Recording, with the given start time.
SessionRecord recording_session(const std::string& name, const std::string& started_at)
{
    SessionRecord record;
    record.name = name;
    record.quality = "standard";
    record.visio = "zoom";
    record.started_at = started_at;
    record.state = SessionState::Recording;
    return record;
}

// A program that stopped while OBS recorded: two sessions left "recording".
class AppStartLeftRecording : public testing::Test {
protected:
    // Both session files are written before `start()`. Each test then changes `obs_running` or
    // `obs_exe` on the driver before starting, which is what picks the outcome.
    void SetUp() override
    {
        recordings = d.temp.path() / "Enregistrements";
        d.config = config_with([&](Config& c) { c.recordings_dir = recordings; });
        d.obs_exe = d.temp.path() / "obs" / "obs";
        older = recordings / "2025-03-14";
        newer = recordings / "2025-03-15";
        ASSERT_TRUE(write_session_file(older, recording_session("Lundi", "2025-03-14T09:00:00+01:00")).has_value());
        ASSERT_TRUE(write_session_file(newer, recording_session("Mardi", "2025-03-15T09:00:00+01:00")).has_value());
    }

    // A missing or unreadable file reads as Finished, so a check for Recording or Interrupted also
    // fails if the file went away.
    SessionState state_of(const fs::path& folder, const std::string& name)
    {
        auto record = read_session_file(session_file_path(folder, name));
        return record ? record->state : SessionState::Finished;
    }

    AppDriver d;
    fs::path recordings, older, newer;
};

} // namespace

TEST(AppStart, StoredChoicesAndZoomAreReadLikeThis)
{
    // The zoom is clamped to the range 0.8 to 1.4. Quality and visio words are case-sensitive, and
    // an unknown word falls back to the default instead of failing the load.
    const std::vector<ChoiceCase> cases = {
        {"defaults", "{}", 1.0f, Quality::Standard, VisioKind::Zoom},
        {"zoom too large", R"({"ui_scale": 2.0})", 1.4f, Quality::Standard, VisioKind::Zoom},
        {"zoom too small", R"({"ui_scale": 0.5})", 0.8f, Quality::Standard, VisioKind::Zoom},
        {"haute", R"({"quality": "haute"})", 1.0f, Quality::Haute, VisioKind::Zoom},
        {"HAUTE in capitals", R"({"quality": "HAUTE"})", 1.0f, Quality::Standard, VisioKind::Zoom},
        {"economique", R"({"quality": "economique"})", 1.0f, Quality::Economique, VisioKind::Zoom},
        {"unknown quality", R"({"quality": "ultra"})", 1.0f, Quality::Standard, VisioKind::Zoom},
        {"google-meet", R"({"visio": "google-meet"})", 1.0f, Quality::Standard, VisioKind::GoogleMeet},
        {"autre", R"({"visio": "autre"})", 1.0f, Quality::Standard, VisioKind::Autre},
        {"teams is not a stored word", R"({"visio": "teams"})", 1.0f, Quality::Standard, VisioKind::Zoom},
        {"Zoom in capitals", R"({"visio": "Zoom"})", 1.0f, Quality::Standard, VisioKind::Zoom},
    };
    for (const ChoiceCase& row : cases) {
        SCOPED_TRACE(row.name);
        AppDriver d;
        d.config_text = row.config_text;
        App& app = d.start();
        EXPECT_FLOAT_EQ(d.h.ui.zoom, row.zoom);
        EXPECT_EQ(app.config.quality, row.quality);
        EXPECT_EQ(app.config.visio, row.visio);
    }
}

TEST(AppStart, TheChosenScreenIsTheFirstPrimaryOne)
{
    struct Case {
        std::vector<Monitor> monitors;
        size_t chosen;
    };
    // The first primary monitor wins. With none primary, and with no monitors at all, the index is
    // 0.
    const std::vector<Case> cases = {
        {{monitor("a", false), monitor("b", true), monitor("c", true)}, 1},
        {{monitor("a", false), monitor("b", false), monitor("c", false)}, 0},
        {{}, 0},
    };
    for (const Case& row : cases) {
        AppDriver d;
        d.monitors = row.monitors;
        App& app = d.start();
        EXPECT_EQ(app.screens.size(), row.monitors.size());
        EXPECT_EQ(app.screen_index, row.chosen);
    }
}

TEST(AppStart, WithoutADataFolderTheDefaultsHold)
{
    AppDriver d;
    d.data_folder.reset();
    App& app = d.start();
    EXPECT_FALSE(app.data_folder);
    EXPECT_EQ(app.config.quality, Quality::Standard);
    EXPECT_EQ(app.hotkeys[MARKER_HOTKEY].text, "Ctrl+Alt+Shift+F9");
    EXPECT_EQ(app.hotkeys[GUEST_HOTKEY].text, "Ctrl+Alt+Shift+F10");
    EXPECT_TRUE(is<RecState::Idle>(app.rec_state));
}

// Both sessions become Interrupted. The banner and its folder point at the one with the later
// start time, and no command goes to the recorder.
TEST_F(AppStartLeftRecording, WithOBSGoneEverySessionIsInterruptedAndTheBannerNamesTheNewest)
{
    App& app = d.start();
    EXPECT_EQ(state_of(older, "Lundi"), SessionState::Interrupted);
    EXPECT_EQ(state_of(newer, "Mardi"), SessionState::Interrupted);
    ASSERT_TRUE(app.finished_banner);
    EXPECT_EQ(app.finished_banner->text, "La séance « Mardi » a été interrompue (plantage ou coupure). Le fichier "
                                         "enregistré jusque-là est dans le dossier de la séance.");
    EXPECT_EQ(app.finished_banner->folder, newer);
    EXPECT_TRUE(is<RecState::Idle>(app.rec_state));
    EXPECT_TRUE(d.take_commands().empty());
    EXPECT_EQ(app.pages.settings.recordings_dir_text, recordings.string());
}

TEST_F(AppStartLeftRecording, WithItsOBSStillRunningTheRecordingIsResumedBeforeTheFirstFrame)
{
    d.obs_running = true;
    App& app = d.start();
    const auto* starting = get_if<RecState::Starting>(app.rec_state);
    ASSERT_TRUE(starting);
    EXPECT_EQ(starting->text, "Reprise de l'enregistrement en cours…");
    EXPECT_FALSE(app.finished_banner);
    std::vector<RecorderCommand> sent = d.take_commands();
    ASSERT_EQ(sent.size(), 1u);
    const auto* resume = std::get_if<RecorderCommand::Resume>(&sent[0].value);
    ASSERT_TRUE(resume);
    // The Resume command carries the driver's OBS executable and the configured recordings folder,
    // so the worker can find the recording it takes over.
    EXPECT_EQ(resume->obs_exe, *d.obs_exe);
    EXPECT_EQ(resume->recordings_dir, recordings);
    // The worker settles the sessions itself once it has taken over.
    EXPECT_EQ(state_of(newer, "Mardi"), SessionState::Recording);
    EXPECT_EQ(d.frame().title, "Morvela — un instant…");
}

TEST_F(AppStartLeftRecording, WithoutOBSNoSessionFileIsTouched)
{
    d.obs_exe.reset();
    const fs::path file = session_file_path(newer, "Mardi");
    // The file's bytes are compared, not only its state, so that any rewrite of the file, even one
    // keeping the same state, fails the test.
    const std::string before = read_file_text(file);
    App& app = d.start();
    EXPECT_EQ(read_file_text(file), before);
    EXPECT_EQ(state_of(older, "Lundi"), SessionState::Recording);
    EXPECT_FALSE(app.finished_banner);
    EXPECT_TRUE(is<RecState::Idle>(app.rec_state));
}
