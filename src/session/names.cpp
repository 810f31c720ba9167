#include "session/names.h"

#include "files/safe_write.h"
#include "platform/local_time.h"
#include "platform/os_error.h"
#include "session/session.h"
#include "session/video_files.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr char32_t replacement_character = 0xFFFD;
constexpr std::size_t max_name_chars = 80;

// Reads UTF-8 into code points. A byte that does not start a well-formed
// sequence becomes U+FFFD on its own, so no input is refused and the name
// written back is always valid UTF-8.
std::u32string decode_utf8_lossy(std::string_view text)
{
    std::u32string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t lead = bytes[i];
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        std::size_t length = 0;
        char32_t min = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            min = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            min = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            min = 0x10000;
        }
        char32_t code = 0;
        bool ok = length != 0 && size - i >= length;
        if (ok) {
            code = lead & (0x7F >> length);
            for (std::size_t k = 1; k < length && ok; ++k) {
                ok = (bytes[i + k] & 0xC0) == 0x80;
                code = (code << 6) | (bytes[i + k] & 0x3F);
            }
            // Overlong forms, surrogates and values past U+10FFFF.
            ok = ok && code >= min && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
        }
        if (ok) {
            out.push_back(code);
            i += length;
        } else {
            out.push_back(replacement_character);
            ++i;
        }
    }
    return out;
}

std::string encode_utf8(std::u32string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Control characters and the characters Windows refuses in file names, plus
// "%", which OBS would read as the start of a date placeholder in its file
// name format.
bool becomes_space(char32_t c)
{
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F))
        return true;
    switch (c) {
    case U'"': case U'<': case U'>': case U':': case U'/':
    case U'\\': case U'|': case U'?': case U'*': case U'%':
        return true;
    default:
        return false;
    }
}

// The characters with the Unicode White_Space property.
bool is_white_space(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F
        || c == 0x3000;
}

bool trimmed_at_ends(char32_t c)
{
    return c == U'.' || is_white_space(c);
}

// Windows opens a device, not a file, for these names whatever follows the
// first dot. Full Unicode upper-casing maps nothing outside ASCII onto the
// letters of these names (dotless ı gives I, long ſ gives S, the ligatures
// give F, I, L, S and T in pairs), so upper-casing ASCII letters decides
// exactly the same.
bool is_reserved_device_name(std::u32string_view name)
{
    std::u32string base(name.substr(0, name.find(U'.')));
    for (char32_t& c : base)
        if (c >= U'a' && c <= U'z')
            c = c - U'a' + U'A';
    if (base == U"CON" || base == U"PRN" || base == U"AUX" || base == U"NUL")
        return true;
    return base.size() == 4 && (base.starts_with(U"COM") || base.starts_with(U"LPT")) && base[3] >= U'0'
        && base[3] <= U'9';
}

// A path exists when its metadata can be read, following links. Any failure
// to read it (no right to look, a broken link) counts as free: the name is
// then simply tried, and OBS or the session write reports a real problem.
bool path_exists(const fs::path& path)
{
    std::error_code error;
    fs::file_status status = fs::status(path, error);
    return !error && fs::exists(status);
}

bool is_name_taken(const fs::path& folder, const std::string& name)
{
    const VideoFiles files = video_files_of_stem(folder, name);
    return path_exists(files.session) || std::ranges::any_of(recorded_videos(files), path_exists);
}

// The UTF-8 length of one code point.
std::size_t utf8_bytes(char32_t c)
{
    if (c < 0x80)
        return 1;
    if (c < 0x800)
        return 2;
    if (c < 0x10000)
        return 3;
    return 4;
}

std::string two_digits(int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

std::string date_text(const LocalTime& local)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.year, local.month, local.day);
    return text;
}

std::string numbered_name(const std::string& name, int number)
{
    return name + " (" + std::to_string(number) + ")";
}

std::string dated_name(const std::string& name, const LocalTime& time)
{
    return name + " " + date_text(time) + " " + two_digits(time.hour) + "-" + two_digits(time.minute) + "-" +
           two_digits(time.second);
}

// The most bytes that the files of a session add to its cleaned name: the
// longest suffix unique_session_name may append, then the longest ending of
// a file the recording names after the session.
std::size_t bytes_added_to_session_names()
{
    const std::string stem = "n";
    const LocalTime widest{.year = 9999, .month = 12, .day = 31, .hour = 23, .minute = 59, .second = 59};
    std::size_t longest = 0;
    for (const std::string& name : {numbered_name(stem, session_name_max_tries), dated_name(stem, widest)}) {
        const VideoFiles named = video_files_of_stem(fs::path(), name);
        const std::array<fs::path, 2> videos = recorded_videos(named);
        std::vector<fs::path> files(videos.begin(), videos.end());
        files.insert(files.end(), {named.markers_csv, named.session, safe_write_temporary_path(named.session)});
        for (const fs::path& file : files)
            longest = std::max(longest, file.filename().native().size());
    }
    return longest - stem.size();
}

} // namespace

std::size_t session_name_max_bytes(std::size_t file_name_bytes)
{
    static const std::size_t added = bytes_added_to_session_names();
    return file_name_bytes > added ? file_name_bytes - added : 0;
}

std::string sanitize_file_name(std::string_view text, std::optional<std::size_t> file_name_bytes)
{
    std::u32string chars = decode_utf8_lossy(text);
    for (char32_t& c : chars)
        if (becomes_space(c))
            c = U' ';

    // Runs of white space become one space; none remains at either end.
    std::u32string joined;
    joined.reserve(chars.size());
    bool pending_space = false;
    for (char32_t c : chars) {
        if (is_white_space(c)) {
            pending_space = !joined.empty();
            continue;
        }
        if (pending_space)
            joined.push_back(U' ');
        pending_space = false;
        joined.push_back(c);
    }

    if (joined.size() > max_name_chars)
        joined.resize(max_name_chars);
    if (file_name_bytes) {
        const std::size_t budget = session_name_max_bytes(*file_name_bytes);
        std::size_t bytes = 0;
        std::size_t kept = 0;
        while (kept < joined.size() && bytes + utf8_bytes(joined[kept]) <= budget)
            bytes += utf8_bytes(joined[kept++]);
        joined.resize(kept);
    }

    std::size_t begin = 0;
    std::size_t end = joined.size();
    while (begin < end && trimmed_at_ends(joined[begin]))
        ++begin;
    while (end > begin && trimmed_at_ends(joined[end - 1]))
        --end;
    std::u32string_view name = std::u32string_view(joined).substr(begin, end - begin);

    if (name.empty() || is_reserved_device_name(name))
        return "formation";
    return encode_utf8(name);
}

std::string unique_session_name(const fs::path& folder, const std::string& name, int max_tries)
{
    if (!is_name_taken(folder, name))
        return name;
    for (int number = 2; number <= max_tries; ++number) {
        std::string candidate = numbered_name(name, number);
        if (!is_name_taken(folder, candidate))
            return candidate;
    }
    return dated_name(name, local_time_now());
}

fs::path day_folder(const fs::path& folder)
{
    return day_folder_at(folder, local_time_now());
}

fs::path day_folder_at(const fs::path& folder, const LocalTime& local)
{
    return folder / date_text(local);
}

std::expected<fs::path, std::string> sound_test_folder()
{
    std::error_code error;
    fs::path temp = fs::temp_directory_path(error);
    if (error)
        return std::unexpected("Dossier temporaire introuvable : " + os_error_text(error));
    return temp / "vardelis-essai";
}
