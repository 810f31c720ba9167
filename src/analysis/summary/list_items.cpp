/*
 * Finds list items in model answers and writes the bulleted lists of the Markdown output.
 */
#include "analysis/summary/list_items.h"

#include "text/unicode_text.h"

std::optional<std::string_view> strip_bullet(std::string_view line)
{
    line = trim_white_space(line);
    std::string_view rest;
    if (line.starts_with('-') || line.starts_with('*'))
        rest = line.substr(1);
    else if (line.starts_with("\u2022"))
        rest = line.substr(std::string_view("\u2022").size());
    else
        return std::nullopt;
    rest = trim_white_space(rest);
    // A lone "-" or "•" yields nothing rather than an empty item.
    if (rest.empty())
        return std::nullopt;
    return rest;
}

std::string bullet_list(const std::vector<std::string>& texts)
{
    // An empty list still prints one item, so a list section is never blank.
    if (texts.empty())
        return "- aucune\n";
    std::string list;
    for (const auto& text : texts)
        list += "- " + text + "\n";
    return list;
}
