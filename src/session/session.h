// The two files every recording leaves beside its video: the session file
// ("<name>.session.json", what the recording was and how it ended) and the
// markers file ("<video stem>.reperes.csv", the markers as a spreadsheet).
//
//   SessionRecord record{.name = name, .quality = "standard", .visio = "zoom",
//                        .started_at = now_rfc3339()};
//   auto written = write_session_file(day_folder, record);
//   if (!written)
//       return std::unexpected(written.error()); // "Écriture de …: …"
//   ...
//   std::optional<SessionRecord> again = read_session_file(day_folder / "cours.session.json");
//
// The session files are the program's only index of its recordings, and
// several threads touch them without a lock: the recording worker writes,
// the interface thread settles and lists, the analysis reads. That holds
// because every write replaces the file by a rename, and the temporary name
// ("….session.json.tmp") is never taken for a session file.
//
// Any thread may call these functions; they share no state.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Where a recording stands. Once Finished or Interrupted it never goes back.
enum class SessionState : uint8_t {
    Recording,   // "recording": OBS was recording when the file was last written
    Finished,    // "finished": stopped normally, the video is complete
    Interrupted, // "interrupted": the recording or its stop failed, or the program lost it
};

enum class MarkerKind : uint8_t {
    Moment, // "moment": an important moment
    Guest,  // "guest": a new speaker arrives
};

struct Marker {
    uint64_t at_ms = 0;                   // the press's time in the video, from its start
    MarkerKind kind = MarkerKind::Moment; // a marker stored without a kind is a moment

    bool operator==(const Marker&) const = default;
};

// One recording. The fields' order is the order of the keys in the file.
struct SessionRecord {
    std::string name;       // base name of the session file and of the video
    std::string quality;    // the quality's stored word, kept as text and not checked when read
    std::string visio;      // the meeting software's stored word, kept as text and not checked
    std::string started_at; // RFC 3339 local time with offset, from now_rfc3339
    SessionState state = SessionState::Recording;
    std::optional<std::string> file; // the finished video's file name, without folder
    std::vector<std::string> warnings; // notices, in the order they arose
    std::vector<Marker> markers;       // in the order they were added

    bool operator==(const SessionRecord&) const = default;
};

std::string_view session_state_word(SessionState state);
std::optional<SessionState> session_state_from_word(std::string_view word);
std::string_view marker_kind_word(MarkerKind kind);
std::optional<MarkerKind> marker_kind_from_word(std::string_view word);

// folder / "<name>.session.json": the session file of the video the recorder
// names after the session (video_files.h).
std::filesystem::path session_file_path(const std::filesystem::path& folder, const std::string& name);

// The file's exact text: two-space pretty printing with the keys in field
// order, "file" null when absent, [] for empty lists, non-ASCII written as
// is, no line break after the closing brace. Bytes of the texts that are not
// UTF-8 become U+FFFD, so the file always reads back.
std::string session_file_text(const SessionRecord& record);

// Writes the record to session_file_path(folder, record.name) safely
// (temporary file, then rename; missing folders are created). Fails with
// "Écriture de <full path>: <system error>".
[[nodiscard]] std::expected<void, std::string> write_session_file(const std::filesystem::path& folder,
                                                                  const SessionRecord& record);

// The same into a given session file: the start-up recovery rewrites the
// file it read, whatever name the record carries.
[[nodiscard]] std::expected<void, std::string> write_session_file_at(const std::filesystem::path& file,
                                                                     const SessionRecord& record);

// Reads a session file's text strictly: no byte-order mark, every known key
// at most once, "name", "quality", "visio", "started_at", "state" and
// "warnings" required, "file" string or null, "markers" optional but never
// null, marker "at_ms" a whole number from 0 and "kind" optional, unknown
// keys skipped at any depth, nothing but white space after the object.
// The failure is the record reader's English text with its position, for
// tests and diagnostics ("missing field `warnings` at line 7 column 1").
[[nodiscard]] std::expected<SessionRecord, std::string> parse_session_record(std::string_view text);

// The record in a session file, or nothing when the file cannot be read, is
// not UTF-8 throughout or does not parse. Callers skip such files silently.
std::optional<SessionRecord> read_session_file(const std::filesystem::path& file);

// read_session_file for callers that want only the sessions still in state
// recording: nothing also for every readable file in another state. Most
// files of a recordings folder are finished ones; those this tells apart
// without parsing them.
std::optional<SessionRecord> read_recording_session_file(const std::filesystem::path& file);

// The markers file's bytes: a UTF-8 byte-order mark, "type;heure;millisecondes",
// then one line per marker sorted by time (equal times keep the record's
// order), "Moment important;01:02:03;3723456"; every line ends in CR LF.
// Hours are never wrapped (360 000 000 ms is 100:00:00).
std::string build_markers_csv(const SessionRecord& record);

// The at_ms of the record's markers of one kind, in their stored order.
std::vector<uint64_t> marker_times(const SessionRecord& record, MarkerKind kind);

// A marker's time as the markers file shows it: "HH:MM:SS", hours never
// wrapped. And its kind's label there: "Moment important", "Nouvel intervenant".
std::string marker_time_text(uint64_t at_ms);
std::string_view marker_label(MarkerKind kind);

// Writes build_markers_csv over `file` in place.
[[nodiscard]] std::expected<void, std::string> write_markers_file_at(const std::filesystem::path& file,
                                                                     const SessionRecord& record);

// Writes build_markers_csv over the video's markers file, "<stem>.reperes.csv"
// beside it (video_files.h), in place (the file
// is never read back, so it needs no rename). Fails with
// "Écriture de <full path>: <system error>"; the stop ignores the failure.
[[nodiscard]] std::expected<void, std::string> write_markers_file(const std::filesystem::path& video,
                                                                  const SessionRecord& record);
