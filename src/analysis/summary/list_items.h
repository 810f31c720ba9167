// List items in the language model's answers and in the Markdown we write.
// Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The item of a list line: the line trimmed must start with "-", "*" or "•"
// (U+2022); the rest, trimmed, is the item. Nothing for an empty rest or any
// other line.
std::optional<std::string_view> strip_bullet(std::string_view line);

// "- {text}\n" for each text in order; "- aucune\n" for an empty list.
std::string bullet_list(const std::vector<std::string>& texts);
