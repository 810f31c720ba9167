#include "app/app.h"

#include <imgui.h>

#include <cstdlib>

App::App(const CreationContext& context) : repaint_(context.repaint), recorder_(spawn_recorder(context.repaint)) {}

std::unique_ptr<App> App::create(const CreationContext& context)
{
    return std::unique_ptr<App>(new App(context));
}

void App::update()
{
    // One panel filling the window; the pages are drawn into it.
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->WorkPos);
    ImGui::SetNextWindowSize(viewport->WorkSize);
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;
    ImGui::Begin("##central", nullptr, flags);
    ImGui::End();
}

void App::on_exit()
{
    // Dropping the command channel stops a running recording; the process
    // must not end before OBS has confirmed the stop and the session file
    // says "finished". If the worker is still stuck past every limit of the
    // stop sequence, end without running static destructors beside it.
    if (!finish_recorder(recorder_, recorder_exit_bound(RecorderLimits{})))
        std::quick_exit(0);
}
