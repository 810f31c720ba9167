/*
 * Builds FFmpeg's probe and loudness command lines, reads their error output, and picks which
 * audio tracks hold the microphone and the meeting sound. parse_ffmpeg_probe counts audio streams
 * and video streams other than cover pictures, and reads the first usable Duration. choose_tracks
 * starts from defaults set by the stream count and measures them through the caller's callback.
 * Only when the Participants default is silent does it measure the other tracks for sounding ones
 * that are not copies.
 */
#include "analysis/probe.h"

#include "text/unicode_text.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

// The text split at line feeds; the last piece may be empty.
template <typename Visit>
void for_each_line(std::string_view text, Visit&& visit)
{
    while (true) {
        size_t end = text.find('\n');
        if (visit(text.substr(0, end)))
            return;
        if (end == std::string_view::npos)
            return;
        text.remove_prefix(end + 1);
    }
}

std::string_view without_leading_white_space(std::string_view line)
{
    std::string_view trimmed = trim_white_space(line);
    if (trimmed.empty())
        return trimmed;
    return line.substr(static_cast<size_t>(trimmed.data() - line.data()));
}

template <typename Number>
std::optional<Number> parse_whole(std::string_view text)
{
    Number value{};
    const char* end = text.data() + text.size();
    auto [ptr, error] = std::from_chars(text.data(), end, value);
    // The whole piece must be the number: "12x" or an empty piece fails, and from_chars also
    // rejects a leading '+' or blank.
    if (error != std::errc() || ptr != end || text.empty())
        return std::nullopt;
    return value;
}

// The milliseconds of "h:m:s" (each piece a decimal number), rounded half
// away from zero and saturated into the unsigned 64-bit range.
std::optional<uint64_t> parse_duration(std::string_view text)
{
    std::string_view pieces[3];
    size_t count = 0;
    // At most three pieces are split off, so a fourth colon stays inside the seconds piece and
    // makes it fail to parse.
    while (count < 3) {
        size_t colon = text.find(':');
        pieces[count++] = text.substr(0, colon);
        if (colon == std::string_view::npos)
            break;
        text.remove_prefix(colon + 1);
    }
    if (count < 3)
        return std::nullopt;
    std::optional<double> h = parse_whole<double>(pieces[0]);
    std::optional<double> m = parse_whole<double>(pieces[1]);
    std::optional<double> s = parse_whole<double>(pieces[2]);
    if (!h || !m || !s)
        return std::nullopt;
    // Example: "00:01:02.50" gives 62.5 s, so 62500 ms.
    double ms = std::round((*h * 3600 + *m * 60 + *s) * 1000);
    // Zero, negative and NaN all give 0, since NaN fails every comparison.
    if (!(ms > 0))
        return 0;
    // 2^64 is the first double no uint64_t can hold; anything from there on saturates.
    if (ms >= 18446744073709551616.0)
        return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(ms);
}

bool is_silent(const TrackVolume& volume)
{
    return volume.max_volume < silent_max_volume_db;
}

// Two measurements this close are taken as the same sound on two tracks.
bool is_copy(const TrackVolume& a, const TrackVolume& b)
{
    return std::fabs(a.mean_volume - b.mean_volume) < 0.1f && std::fabs(a.max_volume - b.max_volume) < 0.1f;
}

} // namespace

std::vector<std::string> probe_args(const std::filesystem::path& video)
{
    return {"-hide_banner", "-i", video.string()};
}

std::vector<std::string> loudness_args(const std::filesystem::path& video, unsigned track,
                                       std::optional<uint64_t> duration_ms)
{
    std::vector<std::string> args{"-hide_banner", "-nostats"};
    // Long enough recordings are sampled from a fifth of the duration in whole seconds, for 600 s.
    // Example: 3,600,000 ms seeks to 720 s.
    if (duration_ms && *duration_ms >= loudness_window_from_ms) {
        args.insert(args.end(), {"-ss", std::to_string(*duration_ms / 5000), "-t", "600"});
    }
    // The chosen audio stream is decoded to the null muxer, so only volumedetect's report reaches
    // the error output.
    args.insert(args.end(), {"-i", video.string(), "-map", "0:a:" + std::to_string(track), "-vn", "-af",
                             "volumedetect", "-f", "null", "-"});
    return args;
}

AudioProbe parse_ffmpeg_probe(std::string_view errors)
{
    AudioProbe probe;
    for_each_line(errors, [&](std::string_view line) {
        std::string_view rest = without_leading_white_space(line);
        if (rest.starts_with("Stream #")) {
            if (line.find(" Audio:") != std::string_view::npos)
                ++probe.stream_count;
            else if (line.find(" Video:") != std::string_view::npos
                     && line.find("(attached pic)") == std::string_view::npos)
                ++probe.video_stream_count;
        }
        constexpr std::string_view duration_key = "Duration: ";
        // An unreadable duration leaves duration_ms empty, so a later Duration line can still fill
        // it; the value ends at the first comma.
        if (!probe.duration_ms && rest.starts_with(duration_key)) {
            std::string_view value = rest.substr(duration_key.size());
            probe.duration_ms = parse_duration(value.substr(0, value.find(',')));
        }
        return false;
    });
    return probe;
}

std::optional<float> parse_db_value(std::string_view errors, std::string_view key)
{
    std::optional<float> found;
    for_each_line(errors, [&](std::string_view line) {
        size_t at = line.find(key);
        if (at == std::string_view::npos)
            return false;
        // The key may sit inside a longer word, so a ':' and a trailing "dB" must follow; the
        // first line that parses stops the scan.
        std::string_view rest = without_leading_white_space(line.substr(at + key.size()));
        if (!rest.starts_with(':'))
            return false;
        rest = trim_white_space(rest.substr(1));
        if (!rest.ends_with("dB"))
            return false;
        found = parse_whole<float>(trim_white_space(rest.substr(0, rest.size() - 2)));
        return found.has_value();
    });
    return found;
}

std::optional<TrackVolume> parse_track_volume(std::string_view errors)
{
    std::optional<float> mean = parse_db_value(errors, "mean_volume");
    std::optional<float> max = parse_db_value(errors, "max_volume");
    if (!mean || !max)
        return std::nullopt;
    return TrackVolume{*mean, *max};
}

TrackChoice default_tracks(unsigned stream_count)
{
    // One stream or none gives Participants 0 and no Moi; two give Moi 1 and Participants 0; more
    // give Moi 1 and Participants 2.
    if (stream_count <= 1)
        return {std::nullopt, 0};
    if (stream_count == 2)
        return {1, 0};
    return {1, 2};
}

std::optional<TrackChoice> choose_sources(const std::vector<MeasuredTrack>& measured)
{
    std::vector<const MeasuredTrack*> kept;
    for (const MeasuredTrack& track : measured) {
        // Silent tracks are dropped, and a track matching any kept one is a copy, so the earliest
        // of equal tracks stays.
        if (is_silent(track.volume))
            continue;
        bool copy = false;
        for (const MeasuredTrack* earlier : kept)
            copy = copy || is_copy(track.volume, earlier->volume);
        if (!copy)
            kept.push_back(&track);
    }
    if (kept.empty())
        return std::nullopt;
    // The second kept track becomes Moi, and the first or third becomes Participants, as in
    // default_tracks.
    if (kept.size() == 1)
        return TrackChoice{std::nullopt, kept[0]->track};
    if (kept.size() == 2)
        return TrackChoice{kept[1]->track, kept[0]->track};
    return TrackChoice{kept[1]->track, kept[2]->track};
}

TrackChoice choose_tracks(unsigned stream_count, const MeasureTrack& measure,
                          const std::function<void()>& announce_search)
{
    const TrackChoice defaults = default_tracks(stream_count);
    if (stream_count < 2)
        return defaults;
    std::optional<TrackVolume> moi = measure(*defaults.moi);
    if (!moi)
        return defaults;
    std::optional<TrackVolume> participants = measure(*defaults.participants);
    if (!participants || !is_silent(*participants))
        return defaults;
    // The Participants default is silent. With a sounding microphone the
    // meeting sound, if any, is on one of the other tracks.
    const bool moi_silent = is_silent(*moi);
    if (!moi_silent && stream_count == 2)
        return defaults;
    announce_search();
    std::vector<MeasuredTrack> others;
    for (unsigned track = 0; track < stream_count; ++track) {
        if (track == *defaults.moi || track == *defaults.participants)
            continue;
        if (std::optional<TrackVolume> volume = measure(track))
            others.push_back({track, *volume});
    }
    if (moi_silent)
        return choose_sources(others).value_or(defaults);
    for (const MeasuredTrack& other : others) {
        // The first sounding track that is not a copy of the microphone becomes Participants, and
        // Moi keeps its default.
        if (!is_silent(other.volume) && !is_copy(other.volume, *moi))
            return {defaults.moi, other.track};
    }
    return defaults;
}
