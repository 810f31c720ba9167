// App::update: the order of one frame's work, the close request, the title,
// the hotkeys, the panels and the questions.
#include "app/app.h"

#include "app/app_steps.h"
#include "app/pages/page_layout.h"
#include "app/pages/record.h"
#include "app/question_dialog.h"
#include "app/top_bar.h"
#include "app/ui.h"
#include "obs/install_archive.h"
#include "obs/install_lookup.h"
#include "theme/palette.h"

#include <imgui.h>

namespace {

constexpr ImGuiWindowFlags panel_flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                         ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                         ImGuiWindowFlags_NoSavedSettings |
                                         ImGuiWindowFlags_NoBringToFrontOnFocus;

void handle_close_request(App& app, FrameIo& frame)
{
    if (!frame.close_requested || app.questions.close_after_stop)
        return;
    if (is<RecState::Running>(app.rec_state)) {
        frame.cancel_close = true;
        app.questions.close = true;
    } else if (is<RecState::Starting>(app.rec_state) || is<RecState::Stopping>(app.rec_state)) {
        frame.cancel_close = true;
        app.questions.close_after_stop = true;
    }
}

std::string window_title(const App& app)
{
    if (is<RecState::Starting>(app.rec_state) || is<RecState::Stopping>(app.rec_state))
        return "Morvela — un instant…";
    if (const auto* running = get_if<RecState::Running>(app.rec_state))
        return "● Enregistrement en cours " +
               clock_text(std::chrono::duration_cast<std::chrono::seconds>(running->status.elapsed)) + " — Morvela";
    return "Morvela";
}

// One fixed window: its place, size, margins and fill.
bool begin_panel(const char* id, ImVec2 pos, ImVec2 pivot, float width, std::optional<float> height, ImVec2 padding,
                 ImU32 fill)
{
    ImGui::SetNextWindowPos(pos, ImGuiCond_Always, pivot);
    if (height)
        ImGui::SetNextWindowSize(ImVec2(width, *height));
    else
        ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0), ImVec2(width, FLT_MAX));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, padding);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, fill);
    ImGuiWindowFlags flags = panel_flags;
    if (!height)
        flags |= ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoScrollbar;
    bool open = ImGui::Begin(id, nullptr, flags);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(3);
    return open;
}

void draw_panels(App& app)
{
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const Palette& palette = current_palette();
    const float width = viewport->WorkSize.x;

    begin_panel("##top", viewport->WorkPos, ImVec2(0, 0), width, std::nullopt, ImVec2(14, 6), palette.top_panel_fill);
    if (app.ui) {
        const TopBarInputs inputs{.page = app.page,
                                  .recording = app.rec_state.active(),
                                  .obs_known = app.obs_path.has_value(),
                                  .logo = app.logo_texture,
                                  .update = app.update_ui,
                                  .now = app.now()};
        top_bar(*app.ui, inputs, app.requests);
    }
    const float top_height = ImGui::GetWindowHeight();
    ImGui::End();

    float bottom_height = 0;
    if (is<RecState::Running>(app.rec_state)) {
        ImVec2 bottom(viewport->WorkPos.x, viewport->WorkPos.y + viewport->WorkSize.y);
        begin_panel("##bottom", bottom, ImVec2(0, 1), width, std::nullopt, ImVec2(14, 8), palette.top_panel_fill);
        if (app.ui) {
            const RecordingBarInputs inputs{
                .questions = app.questions,
                .flash = app.flash,
                .now = app.now(),
                .hotkeys_listening = app.hotkeys[MARKER_HOTKEY].listener || app.hotkeys[GUEST_HOTKEY].listener,
                .config = app.config};
            recording_bar(*app.ui, inputs, app.requests);
        }
        bottom_height = ImGui::GetWindowHeight();
        ImGui::End();
    }

    ImVec2 central_pos(viewport->WorkPos.x, viewport->WorkPos.y + top_height);
    float central_height = std::max(0.0f, viewport->WorkSize.y - top_height - bottom_height);
    begin_panel("##central", central_pos, ImVec2(0, 0), width, central_height, ImVec2(18, 18), palette.window_fill);
    show_page(app);
    ImGui::End();
}

void ask_questions(App& app)
{
    Questions& questions = app.questions;
    // A question never outlives what it asks about: the recording's end
    // closes its stop and close questions, and a start (a sound test, an
    // automatic start) closes the consent question, whose yes would start a
    // second recording the worker drops.
    if (app.rec_state.active()) {
        questions.consent = false;
    } else {
        questions.stop = false;
        questions.close = false;
        questions.close_after_stop = false;
    }
    if (!app.ui)
        return;
    Ui& ui = *app.ui;
    if (questions.consent) {
        DialogAnswer answer = ask_dialog(ui, "Accord du formateur",
                                         "Avez-vous l'accord du formateur et des participants pour enregistrer cette séance ?",
                                         "Oui, démarrer", "Annuler");
        if (answer != DialogAnswer::None)
            questions.consent = false;
        if (answer == DialogAnswer::First)
            app.start_recording(false);
    }
    if (questions.stop) {
        DialogAnswer answer = ask_dialog(ui, "Terminer la session ?",
                                         "L'enregistrement va être arrêté et le fichier finalisé.", "Oui, terminer",
                                         "Non, continuer");
        if (answer != DialogAnswer::None)
            questions.stop = false;
        if (answer == DialogAnswer::First)
            app.send_recorder_command(RecorderCommand{RecorderCommand::Stop{}});
    }
    if (questions.close) {
        DialogAnswer answer = ask_dialog(ui, "Un enregistrement est en cours",
                                         "Arrêter l'enregistrement et fermer le logiciel ?", "Oui, arrêter et fermer",
                                         "Non, continuer");
        if (answer != DialogAnswer::None)
            questions.close = false;
        if (answer == DialogAnswer::First) {
            questions.close_after_stop = true;
            app.send_recorder_command(RecorderCommand{RecorderCommand::Stop{}});
        }
    }
}

bool anything_running(const App& app)
{
    return app.rec_state.active() || app.obs_install.job || app.analysis_job.running() || app.summary_job.running();
}

} // namespace

void App::update(FrameIo& frame)
{
    drain_obs_install(*this);
    start_first_obs_install(*this);
    poll_settings_save(*this);
    poll_recordings_dir_creation(*this);
    poll_analysis_job(*this);
    start_pending_summary(*this);
    poll_summary_job(*this);
    run_update_steps(*this, frame);
    handle_recorder_events(*this, frame);
    run_zoom_detection(*this);
    handle_close_request(*this, frame);
    frame.title = window_title(*this);
    update_hotkeys(*this);
    if (rec_state.active())
        page = Page::Record;
    read_page_facts(*this);
    draw_panels(*this);
    // Before the questions and the update window: a recording or a job a
    // page started is under way when they look.
    if (run_app_requests(*this))
        frame.request_repaint_after(std::chrono::milliseconds(0)); // the screen shows what the requests changed
    ask_questions(*this);
    show_update_window(*this, frame);
    frame.request_repaint_after(anything_running(*this) ? std::chrono::milliseconds(250)
                                                        : std::chrono::milliseconds(2000));
}
