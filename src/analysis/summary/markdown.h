// The two files the AI formatting rewrites beside a recording: the transcript
// text file, which becomes a Markdown document (title, summary, actions, plan,
// the transcript cut into chapters), and the folder guide, into which the
// block between "<!-- resume-auto -->" and "<!-- /resume-auto -->" is put or
// replaced. Every transcript line is written back whole, starting with its
// bracketed time, so the job reads the same lines from its own output.
// Texts use "\n" alone. Pure functions, apart from the two readers at the end;
// any thread.
#pragma once

#include "analysis/summary/answer.h"
#include "analysis/summary/transcript_lines.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A chapter placed on a transcript line.
struct PlacedChapter {
    size_t line_index = 0;
    AiChapter chapter;

    bool operator==(const PlacedChapter&) const = default;
};

// The chapters placed on the lines, in time order, line indexes strictly
// increasing: each on the first line at or after its time, the first placed
// one on line 0; a chapter after the last line or on an already used line is
// dropped.
std::vector<PlacedChapter> assign_chapters(const std::vector<TimedLine>& lines, const std::vector<AiChapter>& chapters);

// The new content of the transcript text file. The heading is the answer's
// title, or `stem` (the video's name without its extension) when it is empty.
std::string render_summary_markdown(std::string_view stem, const AiAnswer& answer, const std::vector<TimedLine>& lines);

// The guide with its summary block replaced, or inserted after its first line
// when it has none; every other byte stays. A marker inside the model's texts
// is written "&lt;!-- resume-auto -->" (or the end marker's likewise), so
// that the block keeps its own two markers only.
std::string update_index_summary(std::string_view guide, const AiAnswer& answer, const std::vector<TimedLine>& lines);

// The longest first line read_first_line gives. The first line this program
// writes is the formatted title, one answer line of at most 900 generated
// tokens: far shorter. A longer one belongs to a file that is not ours, and
// reading on could mean reading a large file whole.
constexpr size_t FIRST_LINE_MAX_BYTES = 16 * 1024;

// The file's first line without its line feed (and a "\r" before it). Nothing
// for an empty file, a file that cannot be read, a first line that is not
// UTF-8 or is longer than FIRST_LINE_MAX_BYTES (nothing after that is read);
// an empty first line gives the empty text.
std::optional<std::string> read_first_line(const std::filesystem::path& file);

// The title of a formatted transcript text file (first line "# title"), or
// nothing when the file is not formatted or its title is empty. Whether the
// recordings list offers the text or its formatting.
std::optional<std::string> formatted_title(const std::filesystem::path& file);

// Whether a transcript text file is formatted: its first line starts with
// "# ", a lone "# " included. What the transcription panel says of it.
bool is_formatted_text(const std::filesystem::path& file);
