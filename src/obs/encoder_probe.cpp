#include "obs/encoder_probe.h"

#include "obs/copy_layout.h"
#include "obs/obs_instance.h"
#include "obs/profile.h"

#include <thread>

using Clock = std::chrono::steady_clock;

std::expected<VideoEncoder, std::string> probe_video_encoder(const std::filesystem::path& obs_exe,
                                                             const EncoderProbeLimits& limits)
{
    // The smallest profile: the probe only needs OBS to start.
    auto launched = launch_obs(obs_exe, profile_name(Quality::Economique), COLLECTION_NAME);
    if (!launched)
        return std::unexpected(launched.error());

    const auto launched_at = Clock::now();
    for (;;) {
        auto log = read_newest_obs_log(obs_exe);
        if (log && obs_log_complete(*log)) {
            // OBS 29 logs the end of its start-up before it loads the scene
            // collection and starts its plug-ins' servers; asked to close in
            // that moment it often hangs or crashes on its way out.
            std::this_thread::sleep_for(limits.settle);
            close_obs(obs_exe, limits.close_after_log);
            return choose_encoder(*log);
        }
        if (Clock::now() - launched_at > limits.log_wait) {
            close_obs(obs_exe, limits.close_without_log);
            return std::unexpected("OBS ne démarre pas : impossible de choisir l'encodeur vidéo.");
        }
        std::this_thread::sleep_for(limits.poll);
    }
}
