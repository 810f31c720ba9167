// Reading the transcript text file for the AI formatting: the lines that start
// with a bracketed time, word counts, and the cut into parts small enough for
// one question to the language model. Pure functions; any thread.
//
//     auto lines = transcript_lines_of_file(text);         // what the job formats
//     auto parts = split_transcript_parts(working_text, 1800);
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One line of a transcript text file that starts with a bracketed time, such
// as "[00:01:05] Moi : Bonjour".
struct TimedLine {
    std::string text;     // the whole line, bracket included, without trailing white space
    uint64_t time_ms = 0; // the bracketed time

    bool operator==(const TimedLine&) const = default;
};

// "h:m:s" or "m:s" (white space around ignored, every field made of ASCII
// digits, not range-checked: "00:75:99" is accepted) in milliseconds; nothing
// for any other text or a value beyond 64 bits.
std::optional<uint64_t> parse_hms(std::string_view text);

// Milliseconds as "HH:MM:SS" (whole seconds; hours beyond 99 in full).
std::string hms_text(uint64_t time_ms);

// The timed line that `line` (one line, without its line feed) is, or nothing:
// it must start with "[" and the text up to the first "]" must be a time.
std::optional<TimedLine> timed_line(std::string_view line);

// The next timed line of `text` from byte `offset` on, moving `offset` past
// the line read; nothing once the text is exhausted. Lines end at "\n", a
// "\r" before it is dropped, and lines that are not timed are skipped.
std::optional<TimedLine> next_timed_line(std::string_view text, size_t& offset);

// Every timed line of the text, in text order.
std::vector<TimedLine> parse_transcript_lines(std::string_view text);

// The timed lines to format from a transcript text file's content. A file
// already formatted (its first line starts with "# ") carries the model's
// title and summary above its transcript, and a summary may well start with a
// bracketed time: only the lines below its "## Transcription" heading are
// read then. A byte-order mark some editors put at the start is skipped.
std::vector<TimedLine> transcript_lines_of_file(std::string_view text);

// The number of words: maximal runs of characters that are not white space.
size_t count_words(std::string_view text);

// The text cut into parts of at most `word_budget` words, made of whole
// lines, each followed by "\n"; blank lines are left out. A line longer than
// the budget forms a part of its own.
std::vector<std::string> split_transcript_parts(std::string_view text, size_t word_budget);
