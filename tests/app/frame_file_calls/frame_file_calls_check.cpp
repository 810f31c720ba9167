// No page touches the disk while it draws: each page is drawn over an App
// with recordings, a transcribed video and a data folder, and the file-system
// calls the interface thread makes inside the drawing are counted at the C
// library (file_call_counter.h). What the pages show is read by the App's
// readers before, off the drawing.
#include "app/app_steps.h"
#include "app/pages/pages.h"
#include "file_call_counter.h"
#include "session/session.h"
#include "support/app_driver.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <iostream>
#include <string>

namespace fs = std::filesystem;

namespace {

SessionRecord finished_session(const std::string& name)
{
    SessionRecord record;
    record.name = name;
    record.quality = "standard";
    record.visio = "zoom";
    record.started_at = "2025-03-01T09:00:00+01:00";
    record.state = SessionState::Finished;
    record.file = name + ".mp4";
    return record;
}

struct Drawn {
    std::string what;
    Page page;
    std::function<void(App&)> prepare;
};

} // namespace

TEST(FrameFileCalls, NoPageTouchesTheDiskWhileItDraws)
{
    AppDriver d;
    d.obs_exe = d.temp.path() / "obs";
    d.config = default_config();
    d.config->recordings_dir = d.temp.path() / "videos";
    d.config->transcrire_apres_enregistrement = true;
    const fs::path day = *d.config->recordings_dir / "2025-03-01";
    for (const char* name : {"cours", "atelier", "bilan"}) {
        ASSERT_TRUE(write_session_file(day, finished_session(name)));
        write_file_text(day / (std::string(name) + ".mp4"), "video");
    }
    write_file_text(day / "cours.json", "{}");
    write_file_text(day / "cours.txt", "# Point d'équipe\n");
    write_file_text(day / "cours.index.md", "# Guide\n");
    const fs::path video = day / "cours.mp4";
    App& app = d.start();

    const std::vector<Drawn> drawn = {
        {"Accueil", Page::Home, [](App&) {}},
        {"Enregistrer", Page::Record, [](App&) {}},
        {"Enregistrer, enregistrement fini", Page::Record,
         [&](App& a) { a.rec_state.value = RecState::Finished{video}; }},
        {"Enregistrements", Page::Recordings, [](App&) {}},
        {"Transcrire", Page::Transcribe, [&](App& a) { a.pages.transcribe_path = video.string(); }},
        {"Réglages", Page::Settings, [](App&) {}},
    };
    auto count_page = [&](const Drawn& page) {
        app.page = static_cast<decltype(app.page)>(page.page);
        page.prepare(app);
        // The readers bring what the page shows first.
        for (int i = 0; i < 3; ++i) {
            d.frame();
            EXPECT_TRUE(app.pages.recordings.scan.wait_idle(std::chrono::seconds(10)));
        }
        d.frame();
        reset_file_calls();
        for (int i = 0; i < 3; ++i)
            d.h.frame([&] {
                ImGui::Begin("##central");
                count_file_calls_here(true);
                show_page(app);
                count_file_calls_here(false);
                ImGui::End();
                app.requests.clear();
            });
        return counted_file_calls();
    };

    for (const Drawn& page : drawn) {
        const int calls = count_page(page);
        std::cout << page.what << " : " << calls << " appels au système de fichiers en 3 images\n";
        EXPECT_EQ(calls, 0) << page.what;
    }
    // Every tab of the settings.
    for (int tab = 0; tab < 7; ++tab) {
        app.pages.settings.tab = static_cast<decltype(app.pages.settings.tab)>(tab);
        const int calls = count_page({"Réglages, onglet " + std::to_string(tab), Page::Settings, [](App&) {}});
        std::cout << "Réglages, onglet " << tab << " : " << calls << " appels en 3 images\n";
        EXPECT_EQ(calls, 0) << "onglet " << tab;
    }
}
