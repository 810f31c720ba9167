// No page asks the system anything while it draws, nor does an idle window
// in its whole update: each page is drawn over an App with recordings, a
// transcribed video and a data folder, and the calls the interface thread
// makes are counted: the file-system and local-time calls at the C library
// (file_call_counter.h), the window list and the free-space measure at the
// App's services. What the pages show is read by the App's readers, on
// their own threads.
#include "app/app_steps.h"
#include "app/pages/pages.h"
#include "file_call_counter.h"
#include "recorder/readiness.h"
#include "support/recorded_session.h"
#include "support/app_driver.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <atomic>
#include <iostream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

struct Drawn {
    std::string what;
    Page page;
    std::function<void(App&)> prepare;
};

// An App over three recordings, one transcribed and formatted, whose window
// list and free-space measure count the calls made on the test's thread.
struct CountedApp {
    AppDriver d;
    std::atomic<int> system_asked{0};
    fs::path video;

    CountedApp()
    {
        d.obs_exe = d.temp.path() / "obs";
        d.config = default_config();
        d.config->recordings_dir = d.temp.path() / "videos";
        d.config->transcrire_apres_enregistrement = true;
        const fs::path day = *d.config->recordings_dir / "2025-03-01";
        for (const char* name : {"atelier", "bilan"})
            write_finished_recording(day, name);
        video = write_finished_recording(day, "cours");
        write_file_text(day / "cours.json", "{}");
        write_file_text(day / "cours.txt", "# Point d'équipe\n");
        write_file_text(day / "cours.index.md", "# Guide\n");
        const std::thread::id test_thread = std::this_thread::get_id();
        auto count_here = [this, test_thread] {
            if (std::this_thread::get_id() == test_thread)
                ++system_asked;
        };
        d.free_bytes = [count_here](const fs::path& folder) {
            count_here();
            return free_disk_bytes(folder);
        };
        App& app = d.start();
        app.services.visible_windows = [count_here, windows = app.services.visible_windows] {
            count_here();
            return windows();
        };
    }

    App& app() { return *d.app; }
    int counted() const { return counted_file_calls() + system_asked.load(); }
    void reset()
    {
        reset_file_calls();
        system_asked = 0;
    }
};

} // namespace

TEST(FrameFileCalls, NoPageTouchesTheSystemWhileItDraws)
{
    CountedApp c;
    App& app = c.app();
    const std::vector<Drawn> drawn = {
        {"Accueil", Page::Home, [](App&) {}},
        {"Enregistrer", Page::Record, [](App&) {}},
        {"Enregistrer, enregistrement fini", Page::Record,
         [&](App& a) { a.rec_state.value = RecState::Finished{c.video}; }},
        {"Enregistrements", Page::Recordings, [](App&) {}},
        {"Transcrire", Page::Transcribe, [&](App& a) { a.pages.transcribe_path = c.video.string(); }},
        {"Réglages", Page::Settings, [](App&) {}},
    };
    auto count_page = [&](const Drawn& page) {
        app.page = page.page;
        page.prepare(app);
        // The readers bring what the page shows first.
        for (int i = 0; i < 3; ++i)
            c.d.frame();
        c.reset();
        // Between the counted drawings the clock passes every interval of
        // the readers, so that a page asking for anything would ask then.
        for (int i = 0; i < 3; ++i) {
            c.d.advance(std::chrono::seconds(5));
            c.d.frame();
            c.d.h.frame([&] {
                ImGui::Begin("##central");
                count_file_calls_here(true);
                show_page(app);
                count_file_calls_here(false);
                ImGui::End();
                app.requests.clear();
            });
        }
        return c.counted();
    };

    for (const Drawn& page : drawn) {
        const int calls = count_page(page);
        std::cout << page.what << " : " << calls << " appels au système en 3 images\n";
        EXPECT_EQ(calls, 0) << page.what;
    }
    // Every tab of the settings.
    for (int tab = 0; tab < 7; ++tab) {
        app.pages.settings.tab = static_cast<SettingsTab>(tab);
        const int calls = count_page({"Réglages, onglet " + std::to_string(tab), Page::Settings, [](App&) {}});
        std::cout << "Réglages, onglet " << tab << " : " << calls << " appels en 3 images\n";
        EXPECT_EQ(calls, 0) << "onglet " << tab;
    }
}

// An idle window draws a frame every 2 s. For 6 s of its clock on each page
// and settings tab, its whole update asks the system nothing from the
// interface thread: the readers do that on their threads.
TEST(FrameFileCalls, AnIdleWindowAsksTheSystemNothingFromTheInterfaceThread)
{
    CountedApp c;
    App& app = c.app();
    app.pages.transcribe_path = c.video.string();
    auto idle_on = [&](Page page, std::optional<SettingsTab> tab) {
        app.page = page;
        if (tab)
            app.pages.settings.tab = *tab;
        for (int i = 0; i < 3; ++i)
            c.d.frame();
        c.reset();
        for (int second = 2; second <= 6; second += 2) {
            c.d.advance(std::chrono::seconds(2));
            count_file_calls_here(true);
            c.d.frame();
            count_file_calls_here(false);
        }
        return c.counted();
    };
    for (const Drawn& page : std::vector<Drawn>{{"Accueil", Page::Home, {}},
                                                {"Enregistrer", Page::Record, {}},
                                                {"Enregistrements", Page::Recordings, {}},
                                                {"Transcrire", Page::Transcribe, {}}}) {
        const int calls = idle_on(page.page, std::nullopt);
        std::cout << page.what << " : " << calls << " appels au système en 6 s\n";
        EXPECT_EQ(calls, 0) << page.what;
    }
    for (int tab = 0; tab < 7; ++tab) {
        const int calls = idle_on(Page::Settings, static_cast<SettingsTab>(tab));
        std::cout << "Réglages, onglet " << tab << " : " << calls << " appels au système en 6 s\n";
        EXPECT_EQ(calls, 0) << "onglet " << tab;
    }
}
