// Morvela's entry point: the window, or the headless OBS installation when
// any argument is exactly "--installer-obs".
#include "app/app.h"
#include "app/installer_mode.h"
#include "app/resources.h"
#include "app/window.h"

#include <cstdio>
#include <string_view>

namespace {

std::unique_ptr<App> create_app(const CreationContext& context)
{
    return App::create(context);
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 0; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--installer-obs")
            return run_obs_installer_mode();
    }

    WindowOptions options;
    options.icon_png = embedded_icon_png();
    auto result = run_window("Morvela", options, create_app);
    if (!result) {
        std::fprintf(stderr, "Error: %s\n", result.error().c_str());
        return 1;
    }
    return 0;
}
