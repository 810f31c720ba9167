// The questions put to the local language model: one prompt per part of a
// transcript for its title, summary and chapters, one for its tasks and
// decisions, and one that merges the parts' summaries. Each builder returns
// the whole text given to the engine, already wrapped in the model's chat
// markup; the answer forms they ask for are those parse_ai_answer reads.
// Texts are UTF-8, lines joined by "\n". Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The instructions shared by every prompt (the system turn).
std::string_view summary_system_prompt();

// The system prompt and `user_text` in ChatML turns, then an assistant turn
// holding an empty reasoning block: the text ends "</think>\n\n", and the
// model's answer continues it.
std::string wrap_chat_prompt(std::string_view user_text);

// The answer format of a part, asking for at most `chapter_count` chapters.
std::string chapters_format(uint64_t chapter_count);
// The answer format of a merge of summaries.
std::string_view merge_format();

// The prompts; their text argument is inserted trimmed.
std::string chapters_prompt(std::string_view part, uint64_t chapter_count);
std::string actions_prompt(std::string_view part);
std::string merge_prompt(std::string_view summaries);
