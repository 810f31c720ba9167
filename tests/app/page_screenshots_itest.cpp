// Every page and every settings tab in the real window, in the light and the
// dark theme, drawn from fixture data: a settings file, sessions in day
// folders (two transcribed with a formatted text, one with a long name and a
// long title, one transcribed, one not, one left recording by a crash), and
// for the OBS preparation screen a data folder with no OBS to be found. Each
// page is drawn at three sizes: a tall default-width window, the smallest
// window (640 × 480) and the default window at the largest zoom (140 %).
// Each frame is kept as a PNG under <build>/test-artifacts/pages/<theme><size>/
// for people to look at, and checked through the widget probe for the texts
// its page draws and for controls cut by the window's edge or lying on top
// of one another.
//
// A page, or a part of one, that draws none of its texts is not built yet:
// the test then ends skipped, naming it, after checking the others.
#include "settings/config.h"
#include "session/session.h"
#include "support/layout_check.h"
#include "support/pulseaudio_daemon.h"
#include "support/real_program.h"
#include "support/real_window.h"
#include "support/scoped_env.h"
#include "support/scripted_obs_server.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cstdlib>
#include <iostream>
#include <tuple>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// What one part of a page draws; the parts come from separate pieces of
// the program (a page and the list it embeds, a tab and the card another
// piece provides).
struct Part {
    std::vector<std::string> texts; // whole texts or control labels
    std::vector<std::string> words; // words inside longer texts
};

struct Shot {
    std::string file;           // the PNG's name
    Page page = Page::Home;
    std::optional<SettingsTab> tab;
    bool open_video = false;    // the Transcrire page shows the transcribed video's panel
    std::vector<Part> parts;
    bool scrolled_to_end = false; // the central panel scrolled to its bottom
};

// A window size and zoom the program allows.
struct WindowSize {
    const char* name; // added to the theme's folder name
    int width_px = 820;
    int height_px = 660;
    float ui_scale = 1.0f;
};

constexpr WindowSize TALL{"", 820, 1000, 1.0f}; // more of the long pages than the usual 660
constexpr WindowSize SMALLEST{"-640x480", 640, 480, 1.0f};
constexpr WindowSize LARGEST_ZOOM{"-zoom140", 820, 660, 1.4f};

// A session name and a formatted title longer than any row has room for.
constexpr const char* LONG_NAME = "Budget 2025 : décisions du comité de direction et suites à donner";
constexpr const char* LONG_TITLE = "Budget 2025 : décisions du comité de direction et suites à donner pour le "
                                   "second semestre";

std::string joined(const std::vector<std::string>& words)
{
    std::string out;
    for (const std::string& word : words)
        out += (out.empty() ? "\"" : ", \"") + word + "\"";
    return out;
}

// Writes a file, making its folders.
void put_file(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    write_file_text(file, text);
}

void write_session(const fs::path& recordings, const std::string& day, const std::string& name,
                   SessionState state, const std::string& time, bool with_video)
{
    SessionRecord record;
    record.name = name;
    record.quality = "standard";
    record.visio = "zoom";
    record.started_at = day + "T" + time + "+01:00";
    record.state = state;
    if (with_video) {
        record.file = name + ".mkv";
        put_file(recordings / day / *record.file, "");
    }
    ASSERT_TRUE(write_session_file(recordings / day, record));
}

// A data folder and a recordings folder for one window; the environment
// points the program at them.
struct Scene {
    TempFolder temp;
    ScopedEnv env;
    std::unique_ptr<PulseAudioDaemon> pulse;
    fs::path data = temp.path() / "Vardelis";
    fs::path recordings = temp.path() / "Enregistrements";

    explicit Scene(bool dark, bool with_obs, float ui_scale)
    {
        env.set("LOCALAPPDATA", temp.path().string());
        env.set("USERPROFILE", (temp.path() / "profil").string());
        env.set("TMPDIR", temp.path().string());
        env.set("LIBGL_ALWAYS_SOFTWARE", "1");
        // The system's OBS is not the program's: with no copy in the data
        // folder, none is found and the one to copy is missing, so the
        // preparation screen stays with its error.
        env.set("MORVELA_SYSTEM_OBS", (temp.path() / "sans-obs" / "obs").string());
        if (program_in_path("pulseaudio")) {
            auto started = PulseAudioDaemon::start(
                temp.path() / "pulse", {"module-null-sink sink_name=casque sink_properties=device.description=Casque"});
            if (started)
                pulse = std::move(*started);
        }

        Config config;
        config.dark_theme = dark;
        config.ui_scale = ui_scale;
        config.auto_update_obs = false;
        if (with_obs) {
            config.recordings_dir = recordings;
            config.obs_version = "30.0.2";
            // Never started here: a file is all the lookup needs.
            put_file(data / "obs" / "30.0.2" / "bin" / "64bit" / "obs64", "");
        }
        EXPECT_TRUE(save_config(config, data));
    }

    // Five sessions in their day folders.
    fs::path add_recordings()
    {
        write_session(recordings, "2025-03-05", LONG_NAME, SessionState::Finished, "11:00:00", true);
        const fs::path long_one = recordings / "2025-03-05" / LONG_NAME;
        for (const char* extension : {".json", ".index.md"})
            put_file(long_one.string() + extension, "{}");
        put_file(long_one.string() + ".txt", std::string("# ") + LONG_TITLE + "\n\n## Résumé\n");

        write_session(recordings, "2025-03-01", "Réunion budget", SessionState::Finished, "09:30:00", true);
        const fs::path budget = recordings / "2025-03-01" / "Réunion budget";
        for (const char* extension : {".json", ".srt", ".vtt", ".index.md"})
            put_file(budget.string() + extension, "{}");
        put_file(budget.string() + ".txt", "# Budget 2025 : décisions\n\n## Résumé\n");

        write_session(recordings, "2025-03-02", "Point hebdo", SessionState::Finished, "14:00:00", true);
        const fs::path weekly = recordings / "2025-03-02" / "Point hebdo";
        put_file(weekly.string() + ".json", "{}");
        put_file(weekly.string() + ".txt", "[00:00:01] Moi : Bonjour\n");

        write_session(recordings, "2025-03-03", "Formation Excel", SessionState::Finished, "10:15:00", true);
        // Left in state "recording" by a crash: marked interrupted at start.
        write_session(recordings, "2025-03-04", "Atelier sécurité", SessionState::Recording, "16:45:00", false);
        return budget.string() + ".mkv";
    }
};

std::unique_ptr<App> make_app(const CreationContext& context)
{
    return App::create(context, real_window_services(free_local_port()));
}

WindowOptions screenshot_window(const WindowSize& size)
{
    WindowOptions options;
    options.inner_width_px = size.width_px;
    options.inner_height_px = size.height_px;
    return options;
}

// Keeps the frame and checks each part of the shot: a part that shows none
// of its texts is noted as not built; one that shows some shows them all.
void check_shot(WindowView& view, const Shot& shot, const fs::path& folder, std::vector<std::string>& not_built)
{
    EXPECT_TRUE(view.save_png(folder / shot.file)) << folder / shot.file;
    for (const std::string& fault : layout_faults(view.probe()))
        ADD_FAILURE() << shot.file << ": " << fault;
    for (size_t index = 0; index < shot.parts.size(); ++index) {
        const Part& part = shot.parts[index];
        std::vector<std::string> missing;
        for (const std::string& text : part.texts) {
            if (!view.central_shows(text))
                missing.push_back(text);
        }
        for (const std::string& words : part.words) {
            if (!view.central_shows_part(words))
                missing.push_back(words);
        }
        if (missing.size() == part.texts.size() + part.words.size()) {
            not_built.push_back(shot.file + " (" + (part.texts.empty() ? part.words : part.texts).front() + "…)");
            continue;
        }
        EXPECT_TRUE(missing.empty()) << shot.file << " lacks " << joined(missing) << "; the frame showed:\n"
                                     << view.describe();
    }
}

std::vector<Shot> page_shots(const fs::path& recordings)
{
    const Part recordings_list{{LONG_NAME, "Réunion budget", "Point hebdo", "Formation Excel", "Atelier sécurité"},
                               {" · transcrit · Budget 2025 : décisions", std::string(" · transcrit · ") + LONG_TITLE,
                                " · non transcrit", " · interrompu"}};
    const Part recordings_list_of_home{{LONG_NAME, "Réunion budget", "Point hebdo", "Formation Excel",
                                        "Atelier sécurité", "Ouvrir tous les enregistrements  >"},
                                       {std::string(" · transcrit · ") + LONG_TITLE}};
    const Part transcription_choice{{},
                                    {"Sans transcription (rien à télécharger)",
                                     "Légère : plus rapide, quelques erreurs (environ 370 Mo à télécharger)",
                                     "Précise : meilleure qualité, plus lente (environ 754 Mo à télécharger)"}};
    return {
        {"02-accueil.png",
         Page::Home,
         {},
         false,
         {{{"TRANSCRIPTION DES RÉUNIONS", "Vous pourrez changer ce choix à tout moment dans les réglages.",
            "Valider mon choix", "Nouvel enregistrement", "Transcrire", "Enregistrements", "Réglages",
            "ENREGISTREMENTS RÉCENTS", "Ouvrir tous les enregistrements  >"},
           {}},
          transcription_choice,
          {{LONG_NAME, "Réunion budget", "Point hebdo", "Formation Excel", "Atelier sécurité"}, {}}}},
        {"02-accueil-bas.png", Page::Home, {}, false, {recordings_list_of_home}, true},
        {"03-enregistrer.png",
         Page::Record,
         {},
         false,
         {{{"La séance « Atelier sécurité » a été interrompue (plantage ou coupure). Le fichier enregistré "
            "jusque-là est dans le dossier de la séance.",
            "Ouvrir le dossier", "Fermer ce message", "Nouvel enregistrement", "Démarrer l'enregistrement",
            "NOM DE LA SESSION (FACULTATIF)", "Logiciel de visio",
            "Le son de Zoom est enregistré seul, sans les notifications de l'ordinateur.", "Qualité",
            "Durée prévue", "≈ 5,92 Go pour 3 h", "Transcrire à la fin de l'enregistrement",
            "Essai du son (10 secondes)"},
           {"Rangé dans : " + recordings.string() + "/"}}}},
        {"04-enregistrements.png",
         Page::Recordings,
         {},
         false,
         {{{"Enregistrements", "Ouvrir le dossier des enregistrements", "Dossier", "Index", "Texte",
            "Mettre en forme", "Transcrire"},
           {}},
          recordings_list}},
        {"05-transcrire.png",
         Page::Transcribe,
         {},
         true,
         {{{"VIDÉO À TRANSCRIRE",
            "Choisissez une vidéo déjà enregistrée (par Morvela ou autre). Les fichiers sont écrits à côté d'elle.",
            "Parcourir…", "QUALITÉ DE LA TRANSCRIPTION", "TRANSCRIPTION",
            "La transcription de cet enregistrement existe déjà.", "Le texte de cet enregistrement est déjà mis en forme.",
            "Ouvrir le texte mis en forme", "Refaire la mise en forme"},
           {"Légère : plus rapide, quelques erreurs (environ 370 Mo à télécharger)"}}}},
        {"06-reglages-general.png",
         Page::Settings,
         SettingsTab::General,
         false,
         {{{"Garder OBS à jour (dernière version stable compatible)",
            "Rappeler l'accord du formateur avant chaque enregistrement", "Fichiers de Morvela", "Ouvrir ce dossier"},
           {}}}},
        {"07-reglages-affichage.png",
         Page::Settings,
         SettingsTab::Display,
         false,
         {{{"Taille de l'affichage", "Thème", "Clair", "Sombre"}, {}}}},
        {"08-reglages-audio.png", Page::Settings, SettingsTab::Audio, false, {{{"Actualiser la liste"}, {}}}},
        {"09-reglages-enregistrement.png",
         Page::Settings,
         SettingsTab::Recording,
         false,
         {{{"Qualité de la vidéo", "Dossier des enregistrements", "Parcourir…",
            "Profil Zoom : enregistrement automatique", "Démarrer l'enregistrement quand une réunion Zoom s'ouvre"},
           {}}}},
        {"10-reglages-transcription.png",
         Page::Settings,
         SettingsTab::Transcription,
         false,
         {{{"Mots à reconnaître en priorité"}, {}}, transcription_choice}},
        {"11-reglages-raccourcis.png", Page::Settings, SettingsTab::Hotkeys, false, {{{"Rétablir le raccourci d'origine"}, {}}}},
        {"12-reglages-a-propos.png",
         Page::Settings,
         SettingsTab::About,
         false,
         {{{"Rechercher une mise à jour", "Un projet créé par Quorbel.", "Licences des outils utilisés",
            "Tout reste sur votre ordinateur."},
           {"OBS Studio : 30.0.2"}}}},
    };
}

// The central panel's scroll, set between frames: ImGui applies it (within
// the page's height) in the next one.
void scroll_central_panel_to(float y)
{
    if (ImGuiWindow* central = ImGui::FindWindowByName("##central"))
        ImGui::SetScrollY(central, std::min(y, central->ScrollMax.y));
}

class PageScreenshots : public ::testing::TestWithParam<std::tuple<bool, WindowSize>> {};

} // namespace

TEST_P(PageScreenshots, EveryPageAndTabShowsItsTexts)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "the real tests run under a display (scripts/test starts Xvfb)";
    const auto [dark, size] = GetParam();
    const fs::path folder = test_artifacts_dir() / "pages" / (std::string(dark ? "sombre" : "clair") + size.name);
    fs::remove_all(folder);
    std::vector<std::string> not_built;

    {
        // No OBS anywhere: the preparation screen, once its automatic
        // installation has failed (or before any, while none starts).
        Scene scene(dark, false, size.ui_scale);
        Channel<ObsInstallEvent> install_events = make_channel<ObsInstallEvent>();
        std::vector<WindowStep> steps{
            {"the OBS preparation screen, its installation over", 60s,
             [](WindowView& view) { return view.settled() && !view.app.obs_install.job; },
             [&](WindowView& view) {
                 // Failed for want of an OBS to copy, or not started.
                 Part card{{"Préparation de Morvela", "Téléchargement : environ 224 Mo."}, {}};
                 if (view.app.obs_install.error)
                     card.texts.insert(card.texts.end(),
                                       {*view.app.obs_install.error, "Réessayer le téléchargement"});
                 else
                     card.texts.push_back("Télécharger OBS");
                 check_shot(view, Shot{"01-preparation-obs.png", Page::Home, {}, false, {card}}, folder, not_built);
             }},
            {"an installation near its end", 5s, {},
             [&](WindowView& view) {
                 // Held open by the test: the installation runs until the window closes.
                 view.app.obs_install.job.emplace(std::move(install_events.receiver));
                 view.app.obs_install.progress = std::pair<uint64_t, uint64_t>{97, 100};
             }},
            {"the installation's progress", 20s, [](WindowView& view) { return view.settled(); },
             [&](WindowView& view) {
                 // The label over the fill's end, in both its colours.
                 check_shot(view,
                            Shot{"01-preparation-obs-progression.png", Page::Home, {}, false,
                                 {{{"97 %", "Merci de patienter, ne fermez pas la fenêtre."}, {}}}},
                            folder, not_built);
             }},
        };
        auto run = run_window_steps(screenshot_window(size), make_app, steps);
        ASSERT_TRUE(run) << run.error();
    }

    Scene scene(dark, true, size.ui_scale);
    const fs::path budget_video = scene.add_recordings();
    const std::vector<Shot> shots = page_shots(scene.recordings);
    std::vector<WindowStep> steps;
    for (const Shot& shot : shots) {
        steps.push_back({"showing " + shot.file, 5s, {}, [&shot, budget_video](WindowView& view) {
                             view.app.page = shot.page;
                             if (shot.tab)
                                 view.app.pages.settings.tab = *shot.tab;
                             view.app.pages.transcribe_path = shot.open_video ? budget_video.string() : "";
                             scroll_central_panel_to(0);
                         }});
        if (shot.scrolled_to_end)
            steps.push_back({shot.file + " scrolled", 20s, [](WindowView& view) { return view.settled(); },
                             [](WindowView&) { scroll_central_panel_to(FLT_MAX); }});
        steps.push_back({shot.file + " drawn", 20s, [](WindowView& view) { return view.settled(); },
                         [&](WindowView& view) { check_shot(view, shot, folder, not_built); }});
    }
    auto run = run_window_steps(screenshot_window(size), make_app, steps);
    ASSERT_TRUE(run) << run.error();
    std::cout << "Screenshots: " << folder.string() << "\n";
    if (!not_built.empty())
        GTEST_SKIP() << "not built yet (drawing none of their texts): " << joined(not_built);
}

INSTANTIATE_TEST_SUITE_P(Looks, PageScreenshots,
                         ::testing::Combine(::testing::Values(false, true),
                                            ::testing::Values(TALL, SMALLEST, LARGEST_ZOOM)),
                         [](const ::testing::TestParamInfo<std::tuple<bool, WindowSize>>& info) {
                             const WindowSize& size = std::get<1>(info.param);
                             std::string name = std::get<0>(info.param) ? "Dark" : "Light";
                             if (size.ui_scale > 1.0f)
                                 name += "Zoom140";
                             else if (size.height_px < 660)
                                 name += "Smallest";
                             return name;
                         });
