// The part of the system a page may call while it draws: the clock and the
// two dialogs, which answer at once (the window waits for a dialog), and the
// links the About tab shows. Everything else a page wants of the system it
// asks for as a request (app_requests.h). App holds the real ones in
// AppServices::desktop; tests give fakes.
//
//   if (probed_button(ui, "Parcourir…") && desktop.choose_file)
//       if (auto chosen = desktop.choose_file("Vidéo à transcrire", filter)) path = chosen->string();
//
// Interface thread.
#pragma once

#include "platform/file_dialog.h"
#include "settings/maker_site.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

using AppClock = std::chrono::steady_clock;

struct DesktopServices {
    std::function<AppClock::time_point()> now;
    // The file-open dialog (blocks until closed; nothing on a cancel).
    std::function<std::optional<std::filesystem::path>(const std::string& title, const FileFilter&)> choose_file;
    // The folder chooser (blocks until closed; nothing on a cancel).
    std::function<std::optional<std::filesystem::path>(const std::string& title,
                                                       const std::optional<std::filesystem::path>& start)>
        choose_folder;
    MakerLinks maker_links; // the About tab's links row; an empty address hides its entry
};
