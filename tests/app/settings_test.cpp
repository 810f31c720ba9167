/*
 * Drives the settings page on its own in a headless window through SettingsPage. SettingsPage
 * starts an AppDriver with two microphones and one output, draws the page full-screen each frame,
 * then runs the app's queued requests. Tests delete config.json before a step and read it back
 * afterwards, so a missing file proves nothing was saved and a present one shows exactly what
 * changed. Folder creation and device listing run off the frame; tests hold them with promises
 * passed to the driver's create_folders and before_listing hooks, then wait for idle and poll so
 * that a frame takes the result. Pure rules for percentages, zoom, hotkeys and labels are checked
 * directly.
 */
#include "app/app_steps.h"
#include "app/pages/pages.h"
#include "app/pages/settings.h"
#include "app/widgets.h"

#include "files/folders.h"
#include "settings/config.h"
#include "support/app_driver.h"
#include "support/recorded_session.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

namespace {

// The flag marks the system default: the first microphone and the only output appear later as the
// names shown beside "Par défaut de Windows".
const std::vector<AudioDevice> MICS = {{"mic-1", "Casque USB", true}, {"mic-2", "Micro interne", false}};
const std::vector<AudioDevice> OUTPUTS = {{"out-1.monitor", "Haut-parleurs", true}};

// The settings page driven alone, with config.json written at the start.
struct SettingsPage {
    AppDriver d;
    // The page in a window of its own, as the central panel gives it one.
    std::function<void()> draw = [this] {
        read_page_facts_now(*d.app);
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("##settings", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                                ImGuiWindowFlags_NoSavedSettings);
        show_settings_page(*d.app);
        ImGui::End();
        run_app_requests(*d.app);
    };

    // prepare may change the driver's config, device lists and hooks before start, which reads
    // them. One frame is then drawn so the page's items are probed before the first click.
    explicit SettingsPage(const std::function<void(AppDriver&)>& prepare = {})
    {
        d.config = default_config();
        d.mic_devices = MICS;
        d.output_devices = OUTPUTS;
        if (prepare)
            prepare(d);
        d.start();
        d.app->page = Page::Settings;
        d.h.frame(draw);
    }

    void frame() { d.h.frame(draw); }
    // A click, then a frame, so that a window it opened is in place.
    void click(std::string_view label)
    {
        // ASSERT inside a void helper only returns from the helper; the label is streamed so the
        // failing step is named.
        ASSERT_TRUE(d.h.click(label, draw)) << label;
        frame();
    }
    void type(std::string_view text) { d.h.type(text, draw); }
    // A tab gets one more frame after its click, so its contents are drawn and probed before the
    // next lookup.
    void tab(std::string_view name)
    {
        click(name);
        frame();
    }
    // Looks only at the items probed during the most recent frame.
    bool shows(std::string_view label) const { return d.h.ui.probe.find(label) != nullptr; }
    // A recordings folder being made off the frame is made and taken.
    void take_made_folder()
    {
        // Waits up to 10 s for the folder worker, then polls so its result reaches the app before
        // the next frame.
        ASSERT_TRUE(d.app->recordings_dir_creation.wait_idle(std::chrono::seconds(10)));
        poll_recordings_dir_creation(*d.app);
    }
    // With the file gone, a later read gives null unless something saved in between.
    void forget_saved() { std::filesystem::remove(*d.data_folder / "config.json"); }
    // A folder typed in the recordings folder's field, which is then left.
    void type_and_leave(const std::filesystem::path& folder)
    {
        d.app->pages.settings.recordings_dir_text = folder.string();
        // Clicking the field gives it focus, and clicking the section title then takes focus away.
        // Losing focus is the moment the typed folder is applied.
        click("dossier");
        click("Dossier des enregistrements");
    }

    // The device lists read on the helper thread, then taken by a frame.
    void finish_device_reading()
    {
        // Waits up to 10 s for the listing, then runs two frames so its result is both taken in
        // and drawn.
        ASSERT_TRUE(d.app->facts.devices.wait_idle(std::chrono::seconds(10)));
        frame();
        frame();
    }
};

// The keys whose values differ between two saved settings files.
nlohmann::json changed_keys(const nlohmann::json& before, const nlohmann::json& after)
{
    nlohmann::json changed = nlohmann::json::object();
    for (auto it = after.begin(); it != after.end(); ++it) {
        if (!before.contains(it.key()) || before[it.key()] != it.value())
            changed[it.key()] = it.value();
    }
    return changed;
}

} // namespace

// Each control writes its own field, at the moment it should, and nothing
// else: the file is removed before each step, so a step that saves nothing
// leaves no file, and one that saves shows exactly its changes.
TEST(SettingsPage, EachControlSavesItsFieldAtItsMoment)
{
    SettingsPage s;
    const std::filesystem::path chosen = s.d.temp.path() / "choisi";
    const std::filesystem::path typed = s.d.temp.path() / "tape";
    std::filesystem::create_directories(chosen);

    struct Step {
        std::string what;
        std::function<void()> act;
        std::optional<nlohmann::json> saved; // the changed keys; none: nothing written
    };
    // saved holds the changed keys. nullopt means no file was written at all, while an empty
    // object means a file was written with no value changed, as when a preset, output or hotkey
    // already in place is chosen again.
    const std::vector<Step> steps = {
        {"OBS à jour", [&] { s.click("Garder OBS à jour (dernière version stable compatible)"); },
         nlohmann::json{{"auto_update_obs", false}}},
        {"accord", [&] { s.click("Rappeler l'accord du formateur avant chaque enregistrement"); },
         nlohmann::json{{"ask_consent", false}}},
        {"visio",
         [&] {
             s.click("visio-par-defaut");
             s.click("Teams (nouvelle version)");
             EXPECT_TRUE(s.shows("Avec la nouvelle version de Teams, le son ne peut pas être isolé : tout le son de "
                                 "l'ordinateur sera enregistré, notifications comprises. Activez « Ne pas déranger » "
                                 "dans Windows."));
         },
         nlohmann::json{{"visio", "teams-nouveau"}}},
        {"visio inchangée",
         [&] {
             // Choosing the same entry again writes no file.
             s.click("visio-par-defaut");
             s.click("Teams (nouvelle version)");
         },
         std::nullopt},
        {"onglet Affichage", [&] { s.tab("Affichage"); }, std::nullopt},
        {"préréglage", [&] { s.click("Grand (125 %)"); }, nlohmann::json{{"ui_scale", 1.25}}},
        {"préréglage déjà choisi", [&] { s.click("Grand (125 %)"); }, nlohmann::json::object()},
        {"thème déjà choisi", [&] { s.click("Clair"); }, std::nullopt},
        {"thème sombre", [&] { s.click("Sombre"); }, nlohmann::json{{"dark_theme", true}}},
        {"onglet Audio", [&] { s.tab("Audio"); }, std::nullopt},
        {"listes lues", [&] { s.finish_device_reading(); }, std::nullopt},
        {"micro",
         [&] {
             s.click("micro");
             s.click("Micro interne");
         },
         nlohmann::json{{"mic_device", "mic-2"}}},
        {"sortie déjà par défaut",
         [&] {
             s.click("sortie");
             s.click("Par défaut de Windows (Haut-parleurs)");
         },
         nlohmann::json::object()},
        {"actualiser", [&] { s.click("Actualiser la liste"); }, std::nullopt},
        {"onglet Enregistrement", [&] { s.tab("Enregistrement"); }, std::nullopt},
        {"qualité", [&] { s.click("Économique — environ 848 Mo par heure"); },
         nlohmann::json{{"quality", "economique"}}},
        {"qualité déjà choisie", [&] { s.click("Économique — environ 848 Mo par heure"); }, std::nullopt},
        {"arrêt auto désactivé", [&] { s.click("L'arrêter quand la réunion se termine (30 secondes après)"); },
         std::nullopt},
        {"démarrage auto", [&] { s.click("Démarrer l'enregistrement quand une réunion Zoom s'ouvre"); },
         nlohmann::json{{"auto_record", true}}},
        {"arrêt auto", [&] { s.click("L'arrêter quand la réunion se termine (30 secondes après)"); },
         nlohmann::json{{"auto_stop", false}}},
        {"dossier en cours de saisie",
         [&] {
             // The field has focus with new text but has not been left, so nothing is saved yet.
             s.d.app->pages.settings.recordings_dir_text = typed.string();
             s.click("dossier");
         },
         std::nullopt},
        {"dossier quitté", [&] { s.click("Dossier des enregistrements"); },
         nlohmann::json{{"recordings_dir", typed.string()}}},
        {"dossier annulé", [&] { s.click("Parcourir…"); }, std::nullopt},
        {"dossier choisi",
         [&] {
             // The driver's folder dialog now answers with chosen; in the step before it gave no
             // folder and nothing was saved.
             s.d.chosen_folder = chosen;
             s.click("Parcourir…");
         },
         nlohmann::json{{"recordings_dir", chosen.string()}}},
        {"onglet Raccourcis", [&] { s.tab("Raccourcis clavier"); }, std::nullopt},
        {"raccourci en cours de saisie",
         [&] {
             // Spaces at both ends and inside the text; only the ends are trimmed, so " ctrl + alt
             // + f9 " is saved as "ctrl + alt + f9".
             s.d.app->hotkeys[MARKER_HOTKEY].text = " ctrl + alt + f9 ";
             s.click("raccourci");
         },
         std::nullopt},
        {"raccourci quitté", [&] { s.click("Poser un moment important"); },
         nlohmann::json{{"marker_hotkey", "ctrl + alt + f9"}}},
        {"raccourci quitté sans changement",
         [&] {
             s.click("raccourci");
             s.click("Poser un moment important");
         },
         nlohmann::json::object()},
        {"raccourci invalide",
         [&] {
             // F9 has no modifier, so the field is refused and no file is written.
             s.d.app->hotkeys[MARKER_HOTKEY].text = "F9";
             s.click("raccourci");
             s.click("Poser un moment important");
         },
         std::nullopt},
        {"rétablir (second)", [&] { s.click("Rétablir le raccourci d'origine"); }, nlohmann::json::object()},
        {"onglet À propos", [&] { s.tab("À propos"); }, std::nullopt},
    };

    // The file written at start is the baseline, so each step's changed keys are measured against
    // the previous save.
    nlohmann::json last = s.d.saved_config();
    ASSERT_TRUE(last.is_object());
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // For each step: delete the file, act, let any folder creation land, draw one frame, then
        // read the file.
        s.forget_saved();
        step.act();
        s.take_made_folder();
        s.frame();
        const nlohmann::json now = s.d.saved_config();
        if (!step.saved) {
            EXPECT_TRUE(now.is_null()) << now.dump();
            continue;
        }
        ASSERT_TRUE(now.is_object());
        EXPECT_EQ(changed_keys(last, now), *step.saved);
        last = now;
    }
}

// A press on "Parcourir…" takes the focus from a half-typed folder: that text
// is neither created nor saved, whatever the dialog answers, and a cancelled
// dialog puts the folder in use back in the field; a press that ends away
// from the button is an ordinary focus loss.
TEST(SettingsPage, ParcourirDoesNotTakeAHalfTypedFolder)
{
    struct Case {
        std::string name;
        bool picks;        // the dialog gives a folder (otherwise it is cancelled)
        bool release_away; // the press ends off the button: no dialog
    };
    // A pressed button with no dialog answer counts as cancelled; release_away cases open no
    // dialog at all.
    const Case cases[] = {
        {"annulé", false, false},
        {"choisi", true, false},
        {"relâché ailleurs", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsPage s;
        s.tab("Enregistrement");
        const std::filesystem::path half = s.d.temp.path() / "Vid";
        const std::filesystem::path chosen = s.d.temp.path() / "choisi";
        std::filesystem::create_directories(chosen);
        if (c.picks)
            s.d.chosen_folder = chosen;
        const std::optional<std::filesystem::path> before = s.d.app->config.recordings_dir;
        s.d.app->pages.settings.recordings_dir_text = half.string();
        s.click("dossier"); // editing, not left yet
        // The file is deleted only after the field is focused, so only what the press does is
        // measured.
        s.forget_saved();

        // Presses over the button across two frames, moves 200 points beyond its far corner, then
        // releases. The button never counts as clicked; the field only loses focus, so the
        // half-typed folder is applied like any folder that was left.
        if (c.release_away) {
            const ProbedItem* button = s.d.h.ui.probe.find("Parcourir…");
            ASSERT_TRUE(button);
            ImGuiIO& io = s.d.h.io();
            io.MousePos = ImVec2((button->min.x + button->max.x) / 2, (button->min.y + button->max.y) / 2);
            s.frame();
            io.MouseDown[0] = true;
            s.frame();
            s.frame();
            io.MousePos = ImVec2(button->max.x + 200, button->max.y + 200);
            s.frame();
            io.MouseDown[0] = false;
            s.frame();
        } else {
            s.click("Parcourir…");
        }
        s.take_made_folder();
        s.frame();

        // A dialog opens only when the press also ends on the button.
        EXPECT_EQ(s.d.folder_dialogs.size(), c.release_away ? 0u : 1u);
        // Only an ordinary focus loss creates the half-typed folder.
        EXPECT_EQ(std::filesystem::exists(half), c.release_away);
        const nlohmann::json saved = s.d.saved_config();
        if (c.release_away) {
            EXPECT_EQ(s.d.app->config.recordings_dir, half);
            EXPECT_EQ(saved["recordings_dir"], half.string());
        } else if (c.picks) {
            EXPECT_EQ(s.d.app->config.recordings_dir, chosen);
            EXPECT_EQ(saved["recordings_dir"], chosen.string());
        } else {
            EXPECT_EQ(s.d.app->config.recordings_dir, before);
            EXPECT_TRUE(saved.is_null()) << saved.dump();
            // After a cancel, the field must show the folder recordings go to;
            // effective_recordings_dir gives one here even when before holds none.
            EXPECT_EQ(s.d.app->pages.settings.recordings_dir_text, effective_recordings_dir(before)->string())
                << "the field shows the folder recordings go to";
        }
    }
}

// A folder typed and left is made off the frame. A "Parcourir…" cancelled
// while it is being made shows that folder, the one the setting is about to
// take, so that the field and the setting agree once it lands.
TEST(SettingsPage, ACancelledParcourirWhileATypedFolderIsMadeShowsThatFolder)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    SettingsPage s([&](AppDriver& d) {
        // Every folder creation blocks until release is set, so the typed folder stays in the
        // making through the steps below.
        d.create_folders = [released](const std::filesystem::path& folder) {
            released.wait();
            std::error_code error;
            std::filesystem::create_directories(folder, error);
            return error;
        };
    });
    s.tab("Enregistrement");
    const std::filesystem::path typed = s.d.temp.path() / "Tapé";
    s.type_and_leave(typed); // the folder is being made
    ASSERT_TRUE(s.d.app->recordings_dir_creation.busy());

    s.click("Parcourir…"); // and cancelled
    EXPECT_EQ(s.d.folder_dialogs.size(), 1u);
    // The field shows the typed folder still being made, not the setting currently in use.
    EXPECT_EQ(s.d.app->pages.settings.recordings_dir_text, typed.string());

    release.set_value();
    s.take_made_folder();
    s.frame();
    // Once released and polled, the typed folder becomes the setting, and the field already
    // matches it.
    EXPECT_EQ(s.d.app->config.recordings_dir, typed);
    EXPECT_EQ(s.d.app->pages.settings.recordings_dir_text, typed.string());
}

// A folder typed and left is still being made when the user settles on
// another one: the last folder typed or chosen is the setting once
// everything has landed, and the earlier creation, landing first, changes
// neither the setting nor the settings file.
TEST(SettingsPage, TheLastFolderTypedOrChosenWinsOverOneStillBeingMade)
{
    enum class Then { TypeTheFolderInUse, TypeAnother, ChooseAnother };
    struct Case {
        std::string name;
        Then then;
    };
    const std::vector<Case> cases = {
        {"the folder in use typed back", Then::TypeTheFolderInUse},
        {"a third folder typed", Then::TypeAnother},
        {"a folder chosen with Parcourir", Then::ChooseAnother},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::promise<void> first_release;
        std::promise<void> later_release;
        std::shared_future<void> first_released = first_release.get_future().share();
        std::shared_future<void> later_released = later_release.get_future().share();
        // first_started tells the test that the worker has begun on the first folder, so folders
        // asked for later are known to wait behind it.
        auto first_started = std::make_shared<std::promise<void>>();
        TempFolder places;
        const std::filesystem::path first = places.path() / "Premier";
        SettingsPage s([&](AppDriver& d) {
            // Creating first waits on its own gate; every other folder waits on later_released.
            d.create_folders = [=](const std::filesystem::path& folder) {
                if (folder == first)
                    first_started->set_value();
                (folder == first ? first_released : later_released).wait();
                std::error_code error;
                std::filesystem::create_directories(folder, error);
                return error;
            };
        });
        s.tab("Enregistrement");
        const std::optional<std::filesystem::path> before = s.d.app->config.recordings_dir;
        // in_use is the folder recordings currently go to, whether or not one is stored.
        const std::filesystem::path in_use = *effective_recordings_dir(before);
        s.forget_saved();

        s.type_and_leave(first);
        first_started->get_future().wait(); // under way: a later folder waits behind it
        std::filesystem::path last = in_use;
        switch (c.then) {
        case Then::TypeTheFolderInUse:
            s.type_and_leave(in_use);
            break;
        case Then::TypeAnother:
            last = places.path() / "Troisième";
            s.type_and_leave(last);
            break;
        case Then::ChooseAnother:
            last = places.path() / "Choisi";
            s.d.chosen_folder = last;
            s.click("Parcourir…");
            break;
        }

        // The first folder's creation lands, and a frame takes it.
        ASSERT_TRUE(wait_page_facts_idle(s.d.app->facts, std::chrono::steady_clock::now() + std::chrono::seconds(10)));
        (void)s.d.wait_for_repaint(std::chrono::milliseconds(0));
        first_release.set_value();
        ASSERT_TRUE(s.d.wait_for_repaint(std::chrono::seconds(10)));
        poll_recordings_dir_creation(*s.d.app);
        s.frame();
        // The first folder landing must leave the setting and the file alone, because another
        // folder was asked for after it.
        EXPECT_EQ(s.d.app->config.recordings_dir, before);
        EXPECT_TRUE(s.d.saved_config().is_null()) << s.d.saved_config().dump();

        later_release.set_value();
        s.take_made_folder();
        s.frame();
        EXPECT_EQ(effective_recordings_dir(s.d.app->config.recordings_dir), last);
        EXPECT_EQ(s.d.app->pages.settings.recordings_dir_text, last.string());
        const nlohmann::json saved = s.d.saved_config();
        // Typing back the folder already in use changes nothing, so no file is written.
        if (c.then == Then::TypeTheFolderInUse)
            EXPECT_TRUE(saved.is_null()) << saved.dump();
        else
            EXPECT_EQ(saved["recordings_dir"], last.string());
    }
}

// Folder A typed and left; its creation is slow and fails for a passing
// reason. Meanwhile B is typed, then A again, whose second creation waits
// behind the first and succeeds. Only the landing of the last folder asked
// for counts: the failure of the first changes nothing, whether a frame
// comes between the two landings or not.
TEST(SettingsPage, TheSecondCreationOfAFolderTypedAgainIsTheOneThatCounts)
{
    struct Case {
        std::string name;
        bool frame_between; // a frame takes the first landing before the second
    };
    const std::vector<Case> cases = {
        {"a frame between the two landings", true},
        {"both landed before a frame", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each creation is held on its own gate; the first one fails.
        struct Gate {
            std::promise<void> started;
            std::promise<void> release;
        };
        // The gates and the call counter sit behind shared_ptr, so the hook copied into the driver
        // and the test see the same ones.
        auto gates = std::make_shared<std::array<Gate, 2>>();
        auto calls = std::make_shared<std::atomic<size_t>>(0);
        std::array<std::shared_future<void>, 2> released = {(*gates)[0].release.get_future().share(),
                                                            (*gates)[1].release.get_future().share()};
        std::filesystem::path old_folder;
        SettingsPage s([&](AppDriver& d) {
            // Makes old_folder the stored recordings folder before the app starts.
            old_folder = d.use_recordings_folder();
            d.create_folders = [=](const std::filesystem::path& folder) {
                // Creations are numbered in order. Number 0 fails once its gate opens and number 1
                // succeeds; any third call fails at once, so it would show in the counts.
                const size_t call = (*calls)++;
                if (call >= gates->size())
                    return std::make_error_code(std::errc::too_many_files_open);
                (*gates)[call].started.set_value();
                released[call].wait();
                if (call == 0)
                    return std::make_error_code(std::errc::no_such_device); // the drive is not there yet
                std::error_code error;
                std::filesystem::create_directories(folder, error);
                return error;
            };
        });
        // A finished recording in the old folder, used at the end to see which folder the home
        // page lists.
        write_finished_recording(old_folder / "2025-03-01", "Bilan ancien");
        const std::filesystem::path a = s.d.temp.path() / "A";
        const std::filesystem::path b = s.d.temp.path() / "B";
        s.tab("Enregistrement");
        s.forget_saved();

        s.type_and_leave(a);
        (*gates)[0].started.get_future().wait();
        // B is asked for while A's first creation is held; typing A again replaces it in the
        // queue.
        s.type_and_leave(b);
        s.type_and_leave(a);

        (*gates)[0].release.set_value();
        if (c.frame_between) {
            // The second creation has started: the first one's result is in.
            (*gates)[1].started.get_future().wait();
            poll_recordings_dir_creation(*s.d.app);
            s.frame();
            // The failed first landing must not change the setting, show a banner or write the
            // file.
            EXPECT_EQ(s.d.app->config.recordings_dir, old_folder);
            EXPECT_FALSE(s.d.app->banner) << *s.d.app->banner;
            EXPECT_TRUE(s.d.saved_config().is_null()) << s.d.saved_config().dump();
        }
        (*gates)[1].release.set_value();
        s.take_made_folder();
        s.frame();
        EXPECT_EQ(*calls, 2u) << "B waited behind the first creation and was replaced before it ran";

        EXPECT_TRUE(std::filesystem::is_directory(a));
        EXPECT_EQ(s.d.app->pages.settings.recordings_dir_text, a.string());
        EXPECT_EQ(s.d.app->config.recordings_dir, a);
        EXPECT_EQ(s.d.saved_config()["recordings_dir"], a.string());
        EXPECT_FALSE(s.d.app->banner) << *s.d.app->banner;

        // The home page must then list recordings from A and not from the old folder, so the
        // setting takes effect beyond this page.
        write_finished_recording(a / "2025-03-01", "Bilan A");
        s.d.app->page = Page::Home;
        s.d.frame();
        s.d.frame();
        EXPECT_TRUE(s.d.shows_text("Bilan A"));
        EXPECT_FALSE(s.d.shows_text("Bilan ancien"));
    }
}

// Folder A typed and left; its creation is held while something else may
// show a banner. Once A's creation has landed and a frame has taken it, the
// banner shown when A was asked for is gone if A was made, or replaced by
// A's failure; a banner shown after A was asked for stays when A is made.
TEST(SettingsPage, AFolderMadeClearsOnlyTheBannerShownWhenItWasAskedFor)
{
    enum class Before { Nothing, AnUnusableFolder };                       // before A is asked for
    enum class Meanwhile { Nothing, ARelativePathTyped, ARecordingFails }; // while A is being made
    struct Case {
        std::string name;
        Before before;
        Meanwhile meanwhile;
        bool made;          // A's creation succeeds
        std::string banner; // the banner's start once A has landed ("$A" stands for A); empty: no banner
    };
    const std::string relative = "Le dossier doit être un chemin complet, par exemple C:\\Users\\vous\\Videos.";
    const std::string recording_failed = "OBS ne répond pas.";
    const std::vector<Case> cases = {
        {"a relative path typed while A is made", Before::Nothing, Meanwhile::ARelativePathTyped, true, relative},
        {"a recording failed while A is made", Before::Nothing, Meanwhile::ARecordingFails, true, recording_failed},
        {"an unusable folder shown before A is asked for", Before::AnUnusableFolder, Meanwhile::Nothing, true, ""},
        {"A cannot be made", Before::Nothing, Meanwhile::Nothing, false, "Dossier inutilisable ($A) : "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder places;
        const std::filesystem::path a = places.path() / "A";
        const std::filesystem::path unusable = places.path() / "X";
        auto a_started = std::make_shared<std::promise<void>>();
        std::promise<void> a_release;
        std::shared_future<void> a_released = a_release.get_future().share();
        std::filesystem::path old_folder;
        SettingsPage s([&](AppDriver& d) {
            old_folder = d.use_recordings_folder();
            // The unusable folder fails at once with permission_denied. Any other folder, A here,
            // signals that it started, waits for release, then fails or is made according to made.
            d.create_folders = [=, made = c.made](const std::filesystem::path& folder) {
                if (folder == unusable)
                    return std::make_error_code(std::errc::permission_denied);
                a_started->set_value();
                a_released.wait();
                if (!made)
                    return std::make_error_code(std::errc::no_such_device);
                std::error_code error;
                std::filesystem::create_directories(folder, error);
                return error;
            };
        });
        s.tab("Enregistrement");
        s.forget_saved();

        // Lets the unusable folder's failure show its banner before A is asked for.
        if (c.before == Before::AnUnusableFolder) {
            s.type_and_leave(unusable);
            s.take_made_folder();
            s.frame();
            const std::string shown = s.d.app->banner.value_or("(no banner)");
            ASSERT_TRUE(shown.starts_with("Dossier inutilisable (" + unusable.string() + ") : ")) << shown;
        }
        s.type_and_leave(a);
        ASSERT_EQ(a_started->get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
        switch (c.meanwhile) {
        case Meanwhile::Nothing:
            break;
        case Meanwhile::ARelativePathTyped:
            // A relative path is refused at once with its own banner while A is still held, and
            // the field keeps "Cours".
            s.type_and_leave("Cours");
            ASSERT_EQ(s.d.app->banner, relative);
            break;
        case Meanwhile::ARecordingFails:
            // A recording started and then failed through the event channel puts its text in the
            // banner; the test then returns to the settings page.
            s.d.app->start_recording(false);
            s.d.frame();
            s.d.events->send(RecorderEvent{RecorderEvent::Failed{recording_failed}});
            s.d.frame();
            ASSERT_EQ(s.d.app->banner, recording_failed);
            s.d.app->page = Page::Settings;
            break;
        }

        // A's creation lands, and a whole frame takes it.
        a_release.set_value();
        ASSERT_TRUE(s.d.app->recordings_dir_creation.wait_idle(std::chrono::seconds(10)));
        s.d.frame();
        // The field keeps "Cours" when that was typed last; otherwise it shows A.
        EXPECT_EQ(s.d.app->pages.settings.recordings_dir_text,
                  c.meanwhile == Meanwhile::ARelativePathTyped ? std::string("Cours") : a.string());
        EXPECT_EQ(s.d.app->config.recordings_dir, c.made ? a : old_folder);
        const nlohmann::json saved = s.d.saved_config();
        if (c.made)
            EXPECT_EQ(saved["recordings_dir"], a.string());
        else
            EXPECT_TRUE(saved.is_null()) << saved.dump();
        if (c.banner.empty()) {
            EXPECT_FALSE(s.d.app->banner) << *s.d.app->banner;
        } else {
            // "$A" in the expected start is replaced by A's path before the comparison.
            std::string start = c.banner;
            if (const size_t at = start.find("$A"); at != std::string::npos)
                start.replace(at, 2, a.string());
            const std::string shown = s.d.app->banner.value_or("(no banner)");
            EXPECT_TRUE(shown.starts_with(start)) << shown;
        }
    }
}

TEST(SettingsPage, TheZoomFollowsADragAndIsSavedWhenItEnds)
{
    // Starts at 1.0 so that the drag's effect can be measured.
    SettingsPage s([](AppDriver& d) { d.config->ui_scale = 1.0f; });
    s.tab("Affichage");
    const ProbedItem* slider = s.d.h.ui.probe.find("taille");
    ASSERT_TRUE(slider);
    const float y = (slider->min.y + slider->max.y) / 2;
    const float width = slider->max.x - slider->min.x;
    s.forget_saved();

    ImGuiIO& io = s.d.h.io();
    // Presses in the slider's middle, then drags to 2 points short of its right end. The zoom
    // follows to 1.4, the same top value that zoom_on_grid gives for 2.0.
    io.MousePos = ImVec2(slider->min.x + width / 2, y);
    s.frame();
    io.MouseDown[0] = true;
    s.frame();
    io.MousePos = ImVec2(slider->max.x - 2, y);
    s.frame();
    s.frame();
    EXPECT_NEAR(s.d.h.ui.zoom, 1.4f, 1e-4);
    EXPECT_NEAR(s.d.app->config.ui_scale, 1.4f, 1e-4);
    EXPECT_TRUE(s.d.saved_config().is_null()) << "nothing is written during the drag";

    // Releasing the mouse ends the drag, and only then is ui_scale written.
    io.MouseDown[0] = false;
    s.frame();
    ASSERT_TRUE(s.d.saved_config().is_object());
    EXPECT_NEAR(s.d.saved_config()["ui_scale"].get<double>(), 1.4, 1e-4);
}

TEST(SettingsPage, TheZoomFieldTakesPercentagesAndRefusesWhatIsNoFiniteNumber)
{
    struct Case {
        std::string typed;
        float expected;
    };
    // The cases run in order on one page, so refused text keeps the previous value. After "90"
    // sets 0.9, "abc", "nan", "inf" and "-inf %" all leave 0.9, and "200" parses to 2.0 and lands
    // on the grid's 1.4.
    const std::vector<Case> cases = {
        {"110 %", 1.1f}, {"90", 0.9f}, {"abc", 0.9f}, {"nan", 0.9f}, {"inf", 0.9f}, {"-inf %", 0.9f}, {"200", 1.4f},
    };
    SettingsPage s;
    s.tab("Affichage");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        s.click("taille-valeur"); // selects the whole text
        s.type(c.typed);
        // Clicking the section title takes focus from the field, which applies the typed text.
        s.click("Taille de l'affichage");
        s.frame();
        EXPECT_NEAR(s.d.app->config.ui_scale, c.expected, 1e-4);
        EXPECT_NEAR(s.d.h.ui.zoom, c.expected, 1e-4);
        // The file stays readable, with every other setting in it.
        const nlohmann::json saved = s.d.saved_config();
        ASSERT_TRUE(saved.is_object());
        ASSERT_TRUE(saved["ui_scale"].is_number());
        EXPECT_NEAR(saved["ui_scale"].get<double>(), c.expected, 1e-4);
    }
}

TEST(SettingsRules, PercentFormatterAndParser)
{
    EXPECT_EQ(percent_formatter(0.85f), "85 %");
    EXPECT_EQ(percent_formatter(1.0f), "100 %");
    // A trailing percent sign is accepted even when doubled or surrounded by spaces. Text with no
    // number, a non-finite value, the overflowing "1e400" or trailing letters gives nothing.
    const std::pair<std::string_view, std::optional<float>> cases[] = {
        {"110%", 1.1f},   {"110 %", 1.1f},  {" 95 %% ", 0.95f}, {"200", 2.0f},         {"abc", std::nullopt},
        {"", std::nullopt}, {"%", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt}, {"infinity %", std::nullopt},
        {"1e400", std::nullopt}, {"12abc", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        std::optional<float> parsed = percent_parser(text);
        ASSERT_EQ(parsed.has_value(), expected.has_value()) << text;
        if (parsed) {
            EXPECT_NEAR(*parsed, *expected, 1e-6) << text;
        }
    }
    // zoom_on_grid keeps the zoom between 0.8 and 1.4 and snaps 1.12 to 1.1; NaN gives 1.0.
    EXPECT_NEAR(zoom_on_grid(2.0f), 1.4f, 1e-6);
    EXPECT_NEAR(zoom_on_grid(1.12f), 1.1f, 1e-6);
    EXPECT_NEAR(zoom_on_grid(0.1f), 0.8f, 1e-6);
    EXPECT_EQ(zoom_on_grid(std::numeric_limits<float>::quiet_NaN()), 1.0f);
    // A preset counts as selected when the scale lies close to it: 1.005 matches 1.0, but 1.3 does
    // not match 1.25.
    EXPECT_TRUE(display_preset_selected(1.005f, 1.0f));
    EXPECT_FALSE(display_preset_selected(1.3f, 1.25f));
}

TEST(SettingsRules, HotkeyFieldChecks)
{
    const std::string duplicate = "Ce raccourci est déjà celui du nouvel intervenant.";
    struct Case {
        std::string_view text;
        std::expected<std::string, std::string> result;
    };
    // The other hotkey is Ctrl+Alt+Shift+F10, and "Shift+Ctrl+Alt+F10" is reported as a duplicate,
    // so modifier order does not matter when comparing. Accepted text keeps its own case and order
    // and is only trimmed.
    const std::vector<Case> cases = {
        {" ctrl + alt + f9 ", "ctrl + alt + f9"},
        {"Ctrl+Alt+Shift+F9", "Ctrl+Alt+Shift+F9"},
        {"Shift+Ctrl+Alt+F10", std::unexpected(duplicate)},
        {"F9", std::unexpected("Raccourci invalide : ajoutez au moins Ctrl, Alt ou Maj")},
        {"+ +", std::unexpected("Raccourci invalide : aucune touche indiquée")},
        {"Ctrl+A+B", std::unexpected("Raccourci invalide : une seule touche non modificatrice est permise")},
        {"Ctrl+Foo", std::unexpected("Raccourci invalide : touche inconnue « foo »")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(check_hotkey_field(c.text, "Ctrl+Alt+Shift+F10", duplicate), c.result) << c.text;
}

TEST(SettingsPage, HotkeyErrorsShowUnderTheFieldAndTheResetStoresTheDefault)
{
    // The guest hotkey takes the marker's stored value, so any spelling of it typed into the
    // marker field clashes.
    SettingsPage s([](AppDriver& d) { d.config->guest_hotkey = "Ctrl+Alt+Shift+F9"; });
    s.tab("Raccourcis clavier");

    s.d.app->hotkeys[MARKER_HOTKEY].text = "Shift+Ctrl+Alt+F9";
    s.click("raccourci");
    s.click("Poser un moment important");
    s.frame();
    EXPECT_TRUE(s.shows("Ce raccourci est déjà celui du nouvel intervenant."));
    // A refused entry leaves the stored hotkey unchanged.
    EXPECT_EQ(s.d.app->config.marker_hotkey, "Ctrl+Alt+Shift+F9");
    EXPECT_EQ(s.d.app->hotkeys[MARKER_HOTKEY].text, "Shift+Ctrl+Alt+F9") << "the field keeps what was typed";

    s.d.app->hotkeys[MARKER_HOTKEY].text = "Ctrl+Alt";
    s.click("raccourci");
    s.click("Poser un moment important");
    s.frame();
    // A new error replaces the duplicate message under the same field.
    EXPECT_TRUE(s.shows("Raccourci invalide : aucune touche indiquée"));
    EXPECT_FALSE(s.shows("Ce raccourci est déjà celui du nouvel intervenant."));

    // The guest card's reset (drawn last) stores its default without looking
    // at the other hotkey; the marker card's error stays until it is checked.
    s.click("Rétablir le raccourci d'origine");
    s.frame();
    EXPECT_EQ(s.d.app->config.guest_hotkey, "Ctrl+Alt+Shift+F10");
    EXPECT_EQ(s.d.app->hotkeys[GUEST_HOTKEY].text, "Ctrl+Alt+Shift+F10");
    EXPECT_EQ(s.d.saved_config()["guest_hotkey"], "Ctrl+Alt+Shift+F10");
    EXPECT_TRUE(s.shows("Raccourci invalide : aucune touche indiquée"));
}

TEST(SettingsPage, DeviceListsAreReadOffTheFrameOncePerRunAndOnRefresh)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Each listing waits on release, so the first one stays busy while frames go on.
    SettingsPage s([&](AppDriver& d) { d.before_listing = [released] { released.wait(); }; });
    EXPECT_EQ(s.d.device_listings, 0);

    // The listing is held: frames go on, showing the system default alone.
    s.tab("Audio");
    s.frame();
    EXPECT_TRUE(s.d.app->facts.devices.busy());
    EXPECT_FALSE(s.d.app->facts.devices.latest());
    EXPECT_TRUE(s.shows("Par défaut de Windows"));

    release.set_value();
    s.finish_device_reading();
    EXPECT_TRUE(s.d.app->facts.devices.latest());
    // One read counts two listings. Switching tabs and back adds none, and a refresh adds two
    // more.
    EXPECT_EQ(s.d.device_listings, 2);
    EXPECT_TRUE(s.shows("Par défaut de Windows (Casque USB)"));
    EXPECT_TRUE(s.shows("Par défaut de Windows (Haut-parleurs)"));
    const ProbedItem* combo = s.d.h.ui.probe.find("micro");
    ASSERT_TRUE(combo);
    EXPECT_FLOAT_EQ(combo->max.x - combo->min.x, 460) << "at most 460 points in a wide window";

    s.tab("Général");
    s.tab("Audio");
    s.frame();
    EXPECT_FALSE(s.d.app->facts.devices.busy());
    EXPECT_EQ(s.d.device_listings, 2);

    // A stored microphone that the new list lacks shows as missing, and stays stored.
    s.d.app->config.mic_device = "mic-2";
    s.d.mic_devices = {MICS[0]};
    s.click("Actualiser la liste");
    s.finish_device_reading();
    EXPECT_EQ(s.d.device_listings, 4);
    EXPECT_TRUE(s.shows("Périphérique introuvable (le défaut de Windows sera utilisé)"));
    EXPECT_EQ(s.d.app->config.mic_device, "mic-2");
}

TEST(SettingsPage, EachTabDrawsItsTexts)
{
    // Two monitors, so the screen choice is drawn, and a custom program path, so the About tab
    // shows it.
    SettingsPage s([](AppDriver& d) {
        d.monitors = {{"0", "Écran 1", 1920, 1080, true}, {"1", "Écran 2", 1280, 1024, false}};
        d.config->custom_obs = std::filesystem::path("/opt/obs/obs");
    });
    const std::vector<std::pair<std::string, std::vector<std::string>>> tabs = {
        {"Général",
         {"Général", "Affichage", "Audio", "Enregistrement", "Transcription", "Raccourcis clavier", "À propos",
          "Garder OBS à jour (dernière version stable compatible)",
          "Rappeler l'accord du formateur avant chaque enregistrement", "Logiciel de visio par défaut",
          "Le son de Zoom est enregistré seul, sans les notifications de l'ordinateur.", "Fichiers de Morvela",
          s.d.data_folder->string(), "Ouvrir ce dossier"}},
        {"Affichage",
         {"Taille de l'affichage", "taille", "taille-valeur", "Compact (85 %)", "Normal (100 %)", "Grand (125 %)",
          "La taille s'applique tout de suite à toutes les fenêtres du logiciel.", "Thème", "Clair", "Sombre"}},
        {"Audio",
         {"Micro (votre voix)", "Sortie son (ce que vous entendez de la réunion)", "Actualiser la liste",
          "Le choix s'applique à l'enregistrement suivant. Par défaut, Morvela suit le périphérique que Windows "
          "utilise (le casque branché, par exemple)."}},
        {"Enregistrement",
         {"Qualité de la vidéo", "Économique — environ 848 Mo par heure", "Standard — environ 1,97 Go par heure",
          "Haute qualité — environ 3,77 Go par heure", "Écran à enregistrer", "Dossier des enregistrements",
          "Collez un chemin complet (clic droit pour coller) ou utilisez « Parcourir ».", "dossier", "Parcourir…",
          "Profil Zoom : enregistrement automatique", "Démarrer l'enregistrement quand une réunion Zoom s'ouvre",
          "L'arrêter quand la réunion se termine (30 secondes après)",
          "Morvela doit rester ouvert. L'enregistrement démarre sans confirmation : prévenez les participants."}},
        {"Raccourcis clavier",
         {"Poser un moment important",
          "Pendant un enregistrement, ce raccourci note l'instant : fichier de repères pour le montage, "
          "transcription et index. La vidéo n'est pas modifiée.",
          "raccourci", "Exemple : Ctrl+Alt+Shift+F9. Il faut au moins un modificateur (Ctrl, Alt, Maj).",
          "Noter l'arrivée d'un nouvel intervenant",
          "Pour un live ou un webinaire : à chaque invité qui arrive, appuyez sur ce raccourci. L'instant est noté à "
          "part (« Nouvel intervenant ») dans le fichier de repères, la transcription et l'index.",
          "raccourci-intervenant", "Exemple : Ctrl+Alt+Shift+F10.", "Rétablir le raccourci d'origine"}},
        {"À propos",
         {"Morvela 0.8.1", "Enregistreur d'écran pour visioconférences, avec transcription locale par source.",
          "Rechercher une mise à jour", "Un projet créé par Quorbel.",
          "OBS Studio : version personnalisée (/opt/obs/obs)", "Licences des outils utilisés",
          "OBS Studio (GPL-2.0), téléchargé depuis le site officiel, non redistribué",
          "FFmpeg, version LGPL (extraction des pistes et des captures)",
          "whisper.cpp et modèles Whisper (MIT) : reconnaissance vocale locale",
          "Silero VAD (MIT) : détection de la parole",
          "llama.cpp (MIT) et Qwen3-4B (Apache-2.0) : résumés par IA locale", "Lucide (ISC) : icônes de l'interface",
          "Tout reste sur votre ordinateur."}},
    };
    for (const auto& [tab, texts] : tabs) {
        s.tab(tab);
        for (const std::string& text : texts)
            EXPECT_TRUE(s.shows(text)) << tab << ": " << text;
    }
    // The tab's title is drawn as well as its button.
    int titles = 0;
    // "À propos" must be drawn twice: as the tab button and as the tab's title.
    for (const ProbedItem& item : s.d.h.ui.probe.items)
        titles += item.label == "À propos";
    EXPECT_EQ(titles, 2);

    s.tab("Enregistrement");
    s.click("ecran");
    EXPECT_TRUE(s.shows("Écran 1 (1920×1080, principal)"));
    EXPECT_TRUE(s.shows("Écran 2 (1280×1024)"));
    s.click("Écran 2 (1280×1024)");
    // Choosing the second entry sets screen_index to 1.
    EXPECT_EQ(s.d.app->screen_index, 1u);
}

TEST(SettingsPage, ASingleScreenOffersNoChoiceAndNoDataFolderNoButton)
{
    SettingsPage s([](AppDriver& d) {
        // With one monitor the screen choice is hidden; with no data folder the button that opens
        // it is hidden, while the section title stays.
        d.monitors = {{"0", "Écran 1", 1920, 1080, true}};
        d.data_folder.reset();
    });
    EXPECT_TRUE(s.shows("Fichiers de Morvela"));
    EXPECT_FALSE(s.shows("Ouvrir ce dossier"));
    s.tab("Enregistrement");
    EXPECT_FALSE(s.shows("Écran à enregistrer"));
}

TEST(SettingsPage, AboutTabFollowsTheUpdateState)
{
    SettingsPage s([](AppDriver& d) { d.config->obs_version = "30.2.3"; });
    s.tab("À propos");
    EXPECT_TRUE(s.shows("OBS Studio : 30.2.3"));

    s.d.app->update_ui.status = "Morvela est à jour (version 0.8.1).";
    s.frame();
    EXPECT_TRUE(s.shows("Morvela est à jour (version 0.8.1)."));

    // A check under way: the button is disabled and the status hidden.
    auto [sender, receiver] = make_channel<UpdateCheckEvent>();
    // A manual check handle in place marks a check under way; clicking the disabled button must
    // leave it in place.
    s.d.app->update_ui.manual_check = JobHandle<UpdateCheckEvent>{std::move(receiver), CancelFlag{}, WorkerThread{}};
    s.frame();
    EXPECT_TRUE(s.shows("Recherche en cours…"));
    EXPECT_FALSE(s.shows("Morvela est à jour (version 0.8.1)."));
    s.click("Rechercher une mise à jour");
    EXPECT_TRUE(s.d.app->update_ui.manual_check.has_value());
    s.d.app->update_ui.manual_check.reset();

    // An update known: its button opens the window; no status line.
    Manifest manifest;
    manifest.version = "0.9.0";
    // With an update available, the check button and status line give way to the install button.
    s.d.app->update_ui.state.value = UpdateState::Available{manifest};
    s.frame();
    EXPECT_FALSE(s.shows("Rechercher une mise à jour"));
    EXPECT_FALSE(s.shows("Morvela est à jour (version 0.8.1)."));
    EXPECT_TRUE(s.shows("Une nouvelle version est disponible : cliquez pour l'installer."));
    s.click("Mettre à jour vers Morvela 0.9.0");
    EXPECT_TRUE(s.d.app->update_ui.window_open);
}

TEST(SettingsPage, TheManualCheckStartsOnceAndClearsTheStatus)
{
    SettingsPage s([](AppDriver& d) { d.config->obs_version.reset(); });
    s.d.app->update_ui.status = "Morvela est à jour (version 0.8.1).";
    s.tab("À propos");
    EXPECT_TRUE(s.shows("OBS Studio : non téléchargé"));
    s.click("Rechercher une mise à jour");
    ASSERT_TRUE(s.d.app->update_ui.manual_check.has_value());
    // Starting a check clears the old status line.
    EXPECT_FALSE(s.d.app->update_ui.status.has_value());
    s.click("Rechercher une mise à jour"); // disabled while the check runs
    // The second click lands on a disabled button, so only one check reaches the driver.
    EXPECT_EQ(s.d.update_checks.size(), 1u);
}

// A build that names no update source and only some of the maker's pages.
TEST(SettingsPage, WithoutAnUpdateSourceNothingIsAskedAndOnlyNamedLinksShow)
{
    SettingsPage s([](AppDriver& d) {
        d.obs_exe = d.temp.path() / "obs64";
        d.update_site.reset();
        // Clearing a link's url hides that link, while the others still show.
        d.maker_links[1].url.clear();
        d.maker_links[3].url.clear();
    });
    // Past the first check's time and past any later one: none comes due.
    // The whole window's frames draw the home page meanwhile.
    s.d.app->page = Page::Home;
    // Advances 0 s, 3 s and then 7 h, with a frame after each; with no update site, no automatic
    // check ever starts.
    for (std::chrono::seconds step : {std::chrono::seconds(0), std::chrono::seconds(3), std::chrono::seconds(7 * 3600)}) {
        s.d.advance(step);
        s.d.frame();
        EXPECT_FALSE(s.d.app->update_ui.auto_check.has_value());
    }
    EXPECT_TRUE(s.d.update_checks.empty());
    s.d.app->page = Page::Settings;

    s.tab("À propos");
    EXPECT_TRUE(s.shows("Vidéos de présentation"));
    EXPECT_TRUE(s.shows("Site de Morvela"));
    EXPECT_FALSE(s.shows("Tutoriels en vidéo"));
    EXPECT_FALSE(s.shows("Code source de Morvela"));

    s.click("Rechercher une mise à jour");
    EXPECT_TRUE(s.shows("Cette copie de Morvela n'a pas de source de mise à jour."));
    // With no source, the button shows a message instead of starting a check.
    EXPECT_FALSE(s.d.app->update_ui.manual_check.has_value());
    EXPECT_TRUE(s.d.update_checks.empty());
}

TEST(SettingsRules, ObsLineAndScreenLabels)
{
    Config config = default_config();
    // A default config has no version and is shown as not downloaded. A version is shown as it is,
    // and a custom path takes precedence over the version.
    EXPECT_EQ(obs_studio_text(config), "non téléchargé");
    config.obs_version = "30.2.3";
    EXPECT_EQ(obs_studio_text(config), "30.2.3");
    config.custom_obs = std::filesystem::path("/opt/obs/obs");
    EXPECT_EQ(obs_studio_text(config), "version personnalisée (/opt/obs/obs)");
    // The primary flag adds ", principal" after the resolution.
    EXPECT_EQ(screen_label(Monitor{"0", "Écran 1", 1920, 1080, true}), "Écran 1 (1920×1080, principal)");
    EXPECT_EQ(quality_label(Quality::Haute, QualityLabelStyle::Radio), "Haute qualité — environ 3,77 Go par heure");
}
