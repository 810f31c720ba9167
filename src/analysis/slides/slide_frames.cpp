/*
 * Builds FFmpeg's slide-capture command line, reads its showinfo log into frame times, and names
 * and thins the frames that become captures. build_slide_args writes raw images at
 * raw_capture_pattern, and parse_showinfo_times reads one time per logged frame in the same order.
 * sample_evenly picks the indexes to keep, and raw_capture_name and final_capture_name give each
 * image's name before and after its rename. No state is shared.
 */
#include "analysis/slides/slide_frames.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

// Pads with zeros on the left but never truncates: padded(123, 2) gives "123", which is how hours
// past 99 take more digits.
std::string padded(uint64_t value, size_t width)
{
    std::string digits = std::to_string(value);
    if (digits.size() < width)
        digits.insert(0, width - digits.size(), '0');
    return digits;
}

bool is_ascii_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

std::vector<std::string> build_slide_args(const std::filesystem::path& video, const std::filesystem::path& pattern)
{
    return {"-hide_banner", "-skip_frame", "nokey", "-i", video.string(), "-vf",
            "select='eq(n,0)+gt(scene,0.03)',showinfo,scale=1280:-2", "-vsync", "vfr", pattern.string()};
}

std::filesystem::path raw_capture_pattern(const std::filesystem::path& captures_folder)
{
    std::string folder;
    // FFmpeg expands the whole pattern, so each '%' of the folder path is doubled and only the
    // file part keeps a live %04d.
    for (char c : captures_folder.string()) {
        folder += c;
        if (c == '%')
            folder += '%';
    }
    return std::filesystem::path(folder) / "brut_%04d.png";
}

std::string raw_capture_name(size_t frame_index)
{
    // FFmpeg numbers its images from 1, so frame index 0 maps to brut_0001.png.
    return "brut_" + padded(frame_index + 1, 4) + ".png";
}

std::string final_capture_name(size_t number, uint64_t time_ms)
{
    // Truncates to whole seconds: 3 723 999 ms gives hours 1, minutes 62 % 60 = 2, seconds 3723 %
    // 60 = 3, so "01h02m03s".
    return padded(number, 4) + "_" + padded(time_ms / 3'600'000, 2) + "h" + padded(time_ms / 60'000 % 60, 2) + "m"
        + padded(time_ms / 1000 % 60, 2) + "s.png";
}

std::optional<uint64_t> parse_showinfo_line(std::string_view line)
{
    constexpr std::string_view key = "pts_time:";
    if (line.find("Parsed_showinfo") == std::string_view::npos)
        return std::nullopt;
    size_t at = line.find(key);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = line.substr(at + key.size());
    size_t start = 0;
    // Blanks after the key are skipped and the token stops at the next blank, so "pts_time: 12.5
    // pos:1" reads "12.5".
    while (start < rest.size() && is_ascii_blank(rest[start]))
        ++start;
    size_t end = start;
    while (end < rest.size() && !is_ascii_blank(rest[end]))
        ++end;
    std::string_view token = rest.substr(start, end - start);
    // std::from_chars does not accept a leading '+', so it is dropped first.
    if (token.starts_with('+'))
        token.remove_prefix(1);
    double seconds = 0;
    auto [ptr, error] = std::from_chars(token.data(), token.data() + token.size(), seconds);
    // The whole token must be a number: trailing bytes such as "12.5s" refuse the line.
    if (token.empty() || error != std::errc() || ptr != token.data() + token.size())
        return std::nullopt;
    const double ms = std::round(seconds * 1000);
    // Negative times and NaN both fail ms > 0, so they become 0.
    if (!(ms > 0))
        return 0;
    // Values of 2^64 and above saturate at the largest uint64_t, since the cast could not hold
    // them.
    if (ms >= 18446744073709551616.0)
        return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(ms);
}

std::vector<uint64_t> parse_showinfo_times(std::string_view errors)
{
    std::vector<uint64_t> times;
    while (!errors.empty()) {
        // The last line needs no newline: substr(0, npos) takes the rest.
        size_t end = errors.find('\n');
        if (std::optional<uint64_t> time = parse_showinfo_line(errors.substr(0, end)))
            times.push_back(*time);
        if (end == std::string_view::npos)
            break;
        errors.remove_prefix(end + 1);
    }
    return times;
}

std::vector<size_t> sample_evenly(size_t count, size_t max)
{
    std::vector<size_t> picks;
    if (max == 0 || count <= max) {
        for (size_t i = 0; i < count; ++i)
            picks.push_back(i);
        return picks;
    }
    if (max == 1)
        return {0};
    for (size_t i = 0; i < max; ++i) {
        // Picks index i*(count-1)/(max-1), so the first is 0 and the last count-1; count 10, max 4
        // gives 0, 3, 6, 9. The 128-bit product cannot overflow.
        const auto index = static_cast<unsigned __int128>(i) * (count - 1) / (max - 1);
        picks.push_back(static_cast<size_t>(index));
    }
    return picks;
}

std::vector<SlideLink> capture_links(const std::vector<SlideCapture>& captures,
                                     const std::filesystem::path& captures_folder)
{
    const std::string folder_name = captures_folder.filename().string();
    std::vector<SlideLink> links;
    for (const SlideCapture& capture : captures) {
        const std::filesystem::path name = capture.path.filename();
        // A path ending in a separator has no file name and would give no link.
        if (name.empty())
            continue;
        links.push_back({capture.time_ms, folder_name + "/" + name.string()});
    }
    return links;
}
