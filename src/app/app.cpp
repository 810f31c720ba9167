#include "app/app.h"

#include <imgui.h>

App::App(const CreationContext& context) : repaint_(context.repaint) {}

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

void App::on_exit() {}
