// Reading the language model's answers. The model answers in free text: the
// parser finds the sections the prompts ask for ("TITRE:", "RESUME:",
// "CHAPITRES:", "ACTIONS:"), whatever heading or emphasis marks, letter case
// or listed spelling the model used, with a section's text on its header line
// or on the lines below, and list items with "-", "*" or "•".
//
//     std::string answer = clean_ai_output(engine_stdout);
//     std::optional<AiAnswer> parsed = parse_ai_answer(answer);   // nothing: unusable
//     std::vector<std::string> actions = collect_actions(all_parts_actions);
//
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct AiChapter {
    std::string title;
    std::string phrase;   // may be empty
    uint64_t time_ms = 0; // the time the model gave

    bool operator==(const AiChapter&) const = default;
};

struct AiAnswer {
    std::string title;
    std::string summary;              // one line: the summary's lines joined by spaces
    std::vector<std::string> actions; // "[HH:MM:SS] À faire : ..." when timed, in answer order
    std::vector<AiChapter> chapters;  // in answer order

    bool operator==(const AiAnswer&) const = default;
};

// The section of an answer the parser is in. Nothing of Points is kept.
enum class AnswerSection : uint8_t {
    None,
    Title,
    Summary,
    Chapters,
    Actions,
    Points,
};

// The answer in the engine's output: terminal escape sequences and every
// "[end of text]" marker removed, white space trimmed at both ends.
// The engine prints that marker once the model has ended its answer; an output
// without it at its end was cut (token limit, or an output tail the engine
// lost), and its last line may stop mid-word. Such a last line is dropped when
// it is a list item, so that a cut "- aucune" never becomes the action "au"
// and a cut copy of an action never escapes the de-duplication; a cut title or
// summary line stays, as the best text there is.
std::string clean_ai_output(std::string_view output);

// The answer's sections, or nothing when it has no title, no summary, no
// chapter and no action (an unusable answer).
std::optional<AiAnswer> parse_ai_answer(std::string_view answer);

// An action's bare wording: a leading "[time] " and then a leading
// "À faire :" or "Décision :" removed, white space trimmed.
std::string clean_ai_item(std::string_view action);

// The actions of every part, in part order, made one list: an action whose
// wording (clean_ai_item, lower-cased) was already seen is dropped, then the
// list is sorted by time (stable), the actions without a time last.
std::vector<std::string> collect_actions(const std::vector<std::string>& actions);
