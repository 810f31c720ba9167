/*
 * Converts session records to and from their JSON session files, and writes a session's markers as
 * a CSV file. The word tables map each state and marker kind to its stored word. Both the public
 * word functions and the JSON reader types are built from them, so reading and writing agree.
 * Reading takes a file's whole bytes, refuses any text that is not UTF-8, and parses it with the
 * field list in session_type. Writing builds the same keys in the same order with ordered_json and
 * passes the text to the file writers.
 */
#include "session/session.h"

#include "files/read_file.h"
#include "files/safe_write.h"
#include "platform/file_io.h"
#include "records/json_reader.h"
#include "session/video_files.h"
#include "text/utf8.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <utility>

namespace fs = std::filesystem;

namespace {

// The stored words, one table per enumeration, read by the word functions
// and by the file reader alike.
constexpr std::array<std::pair<std::string_view, SessionState>, 3> state_words{{
    {"recording", SessionState::Recording},
    {"finished", SessionState::Finished},
    {"interrupted", SessionState::Interrupted},
}};

constexpr std::array<std::pair<std::string_view, MarkerKind>, 2> kind_words{{
    {"moment", MarkerKind::Moment},
    {"guest", MarkerKind::Guest},
}};

// A linear search over a small table. It falls back to the first row's word only when the value
// has no row.
template <typename E, size_t N>
std::string_view word_of(const std::array<std::pair<std::string_view, E>, N>& table, E value)
{
    for (const auto& [word, entry] : table) {
        if (entry == value)
            return word;
    }
    return table[0].first; // unreachable: every value has a row
}

// The match is exact and case-sensitive, so "Recording" gives nothing.
template <typename E, size_t N>
std::optional<E> value_of(const std::array<std::pair<std::string_view, E>, N>& table, std::string_view word)
{
    for (const auto& [entry_word, value] : table) {
        if (entry_word == word)
            return value;
    }
    return std::nullopt;
}

// Built from the same table rows, so the reader accepts exactly the words the writer produces.
const JsonWordsType<SessionState> state_type{state_words[0], state_words[1], state_words[2]};
const JsonWordsType<MarkerKind> kind_type{kind_words[0], kind_words[1]};

const JsonRecordType<Marker> marker_type{
    "Marker",
    {
        json_field<&Marker::at_ms>("at_ms", json_u64, Presence::Required),
        json_field<&Marker::kind>("kind", kind_type, Presence::Defaulted),
    }};

const JsonListType<Marker> marker_list_type{marker_type};

// The field order here matches the key order that session_file_text writes. Keep the two lists in
// step when a field is added.
const JsonRecordType<SessionRecord> session_type{
    "SessionRecord",
    {
        json_field<&SessionRecord::name>("name", json_text, Presence::Required),
        json_field<&SessionRecord::quality>("quality", json_text, Presence::Required),
        json_field<&SessionRecord::visio>("visio", json_text, Presence::Required),
        json_field<&SessionRecord::started_at>("started_at", json_text, Presence::Required),
        json_field<&SessionRecord::state>("state", state_type, Presence::Required),
        json_field<&SessionRecord::file>("file", json_optional_text, Presence::OptionalKey),
        json_field<&SessionRecord::warnings>("warnings", json_text_list, Presence::Required),
        json_field<&SessionRecord::markers>("markers", marker_list_type, Presence::Defaulted),
    }};

std::optional<SessionRecord> session_of_bytes(std::string_view bytes)
{
    // A file that is not UTF-8 throughout is refused, wherever the bad bytes
    // sit, before the parser sees it.
    if (!is_valid_utf8(bytes))
        return std::nullopt;
    // Any error text from parse_session_record is dropped here, so callers only learn that the
    // file did not read.
    auto record = parse_session_record(bytes);
    if (!record)
        return std::nullopt;
    return std::move(*record);
}

// Pads only values below ten. Larger values are written whole, so 125 hours stays "125".
void append_two_digits(std::string& out, uint64_t value)
{
    if (value < 10)
        out += '0';
    out += std::to_string(value);
}

} // namespace

std::string_view session_state_word(SessionState state)
{
    return word_of(state_words, state);
}

std::optional<SessionState> session_state_from_word(std::string_view word)
{
    return value_of(state_words, word);
}

std::string_view marker_kind_word(MarkerKind kind)
{
    return word_of(kind_words, kind);
}

std::optional<MarkerKind> marker_kind_from_word(std::string_view word)
{
    return value_of(kind_words, word);
}

fs::path session_file_path(const fs::path& folder, const std::string& name)
{
    return video_files_of_stem(folder, name).session;
}

std::string session_file_text(const SessionRecord& record)
{
    // ordered_json keeps the keys in insertion order, which is the field order.
    using nlohmann::ordered_json;
    ordered_json document = ordered_json::object();
    document["name"] = record.name;
    document["quality"] = record.quality;
    document["visio"] = record.visio;
    document["started_at"] = record.started_at;
    document["state"] = session_state_word(record.state);
    // A record with no file is written with the key present and a JSON null value, rather than
    // with the key left out.
    document["file"] = record.file ? ordered_json(*record.file) : ordered_json(nullptr);
    document["warnings"] = ordered_json::array();
    for (const std::string& warning : record.warnings)
        document["warnings"].push_back(warning);
    document["markers"] = ordered_json::array();
    for (const Marker& marker : record.markers) {
        ordered_json entry = ordered_json::object();
        entry["at_ms"] = marker.at_ms;
        entry["kind"] = marker_kind_word(marker.kind);
        document["markers"].push_back(std::move(entry));
    }
    // A name or warning may carry bytes that are not UTF-8 (a window title,
    // a system message); written raw they would make the file unreadable, and
    // the default handler would throw.
    return document.dump(2, ' ', false, ordered_json::error_handler_t::replace);
}

// The path comes from record.name. To rewrite a file whose name differs from the record's, use
// write_session_file_at instead.
std::expected<void, std::string> write_session_file(const fs::path& folder, const SessionRecord& record)
{
    return write_session_file_at(session_file_path(folder, record.name), record);
}

std::expected<void, std::string> write_session_file_at(const fs::path& file, const SessionRecord& record)
{
    auto written = write_file_safely(file, session_file_text(record));
    if (!written)
        return std::unexpected(write_error_text(file, written.error()));
    return {};
}

std::expected<SessionRecord, std::string> parse_session_record(std::string_view text)
{
    return read_json(text, session_type);
}

std::optional<SessionRecord> read_session_file(const fs::path& file)
{
    // A file that cannot be read gives nothing, just like one that does not parse.
    std::optional<std::string> bytes = read_whole_file(file);
    if (!bytes)
        return std::nullopt;
    return session_of_bytes(*bytes);
}

std::optional<SessionRecord> read_recording_session_file(const fs::path& file)
{
    // A cheap filter before the full parse. A file with neither the word "recording" nor any
    // backslash cannot hold that state, so a finished session written without escapes is dropped
    // by two substring searches alone. A file that passes the filter still has its state checked
    // after parsing.
    std::optional<std::string> bytes = read_whole_file(file);
    // A JSON string decodes to "recording" only when it holds those letters
    // as they are or spells some of them with an escape.
    if (!bytes || (bytes->find("recording") == std::string::npos && bytes->find('\\') == std::string::npos))
        return std::nullopt;
    std::optional<SessionRecord> record = session_of_bytes(*bytes);
    if (!record || record->state != SessionState::Recording)
        return std::nullopt;
    return record;
}

std::vector<uint64_t> marker_times(const SessionRecord& record, MarkerKind kind)
{
    std::vector<uint64_t> times;
    // Times come out in the record's order, not sorted.
    for (const Marker& marker : record.markers) {
        if (marker.kind == kind)
            times.push_back(marker.at_ms);
    }
    return times;
}

std::string marker_time_text(uint64_t at_ms)
{
    std::string text;
    // Hours are not wrapped at 24. For example, 3 723 500 ms gives hours 01; seconds 3 723, so
    // minutes 123 / 60 = 02 and seconds 3 723 % 60 = 03; result "01:02:03".
    const uint64_t seconds = at_ms / 1000;
    append_two_digits(text, at_ms / 3'600'000);
    text += ':';
    append_two_digits(text, seconds % 3600 / 60);
    text += ':';
    append_two_digits(text, seconds % 60);
    return text;
}

std::string_view marker_label(MarkerKind kind)
{
    // Any kind other than Moment gets the second label.
    return kind == MarkerKind::Moment ? "Moment important" : "Nouvel intervenant";
}

std::string build_markers_csv(const SessionRecord& record)
{
    // These are pointers into record.markers, so the record must not change while the CSV is being
    // built.
    std::vector<const Marker*> sorted;
    sorted.reserve(record.markers.size());
    for (const Marker& marker : record.markers)
        sorted.push_back(&marker);
    // The sort is stable, so markers at the same millisecond keep their order from the record.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Marker* a, const Marker* b) { return a->at_ms < b->at_ms; });

    // The header starts with the UTF-8 byte order mark. Fields are separated by semicolons, and
    // every line ends in CR LF.
    std::string out = "\xEF\xBB\xBFtype;heure;millisecondes\r\n";
    for (const Marker* marker : sorted) {
        out += marker_label(marker->kind);
        out += ';';
        out += marker_time_text(marker->at_ms);
        out += ';';
        out += std::to_string(marker->at_ms);
        out += "\r\n";
    }
    return out;
}

std::expected<void, std::string> write_markers_file_at(const fs::path& file, const SessionRecord& record)
{
    // The markers file goes through write_file_to_disk, not through write_file_safely as the
    // session file does.
    auto written = write_file_to_disk(file, build_markers_csv(record));
    if (!written)
        return std::unexpected(write_error_text(file, written.error()));
    return {};
}

std::expected<void, std::string> write_markers_file(const fs::path& video, const SessionRecord& record)
{
    // The markers path is derived from the video's path, whereas write_markers_file_at takes the
    // path as given.
    return write_markers_file_at(video_files(video).markers_csv, record);
}
