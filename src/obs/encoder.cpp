#include "obs/encoder.h"

#include "files/read_file.h"
#include "obs/obs_settings.h"
#include "text/utf8.h"

#include <array>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

std::string_view video_encoder_id(VideoEncoder encoder)
{
    switch (encoder) {
    case VideoEncoder::QuickSync:
        return "obs_qsv11_v2";
    case VideoEncoder::Nvenc:
        return "obs_nvenc_h264_tex";
    case VideoEncoder::Amf:
        return "h264_texture_amf";
    case VideoEncoder::X264:
        break;
    }
    return "obs_x264";
}

static bool some_line_contains(std::string_view text, std::string_view needle)
{
    // An id never holds a line feed, so a match inside the text is a match
    // inside one line; a CR before the LF cannot be part of an id either.
    return text.find(needle) != std::string_view::npos;
}

VideoEncoder choose_encoder(std::string_view log_text)
{
    static constexpr std::array HARDWARE = {VideoEncoder::QuickSync, VideoEncoder::Nvenc, VideoEncoder::Amf};
    for (VideoEncoder candidate : HARDWARE)
        if (some_line_contains(log_text, video_encoder_id(candidate)))
            return candidate;
    return VideoEncoder::X264;
}

bool obs_log_complete(std::string_view log_text)
{
    return log_text.find("Available Encoders") != std::string_view::npos ||
           log_text.find("==== Startup complete") != std::string_view::npos;
}

std::optional<std::string> read_newest_obs_log(const fs::path& obs_exe)
{
    auto root = obs_root_of_exe(obs_exe);
    if (!root)
        return std::nullopt;
    fs::path folder = obs_settings_dir(*root) / "logs";

    std::optional<fs::path> newest;
    fs::file_time_type newest_time{};
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path name = it->path().filename();
        // "x.txt" counts, ".txt" alone is a name without extension, "x.TXT" does not count.
        if (name.extension() != ".txt")
            continue;
        std::error_code time_error;
        fs::file_time_type time = it->last_write_time(time_error);
        if (time_error)
            continue;
        if (!newest || time >= newest_time) {
            newest = it->path();
            newest_time = time;
        }
    }
    if (!newest)
        return std::nullopt;

    std::optional<std::string> text = read_whole_file(*newest);
    if (!text || !is_valid_utf8(*text))
        return std::nullopt;
    return text;
}
