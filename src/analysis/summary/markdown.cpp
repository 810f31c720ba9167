/*
 * Builds the formatted Markdown transcript and the guide's summary block from a parsed answer and
 * the timed transcript lines. It also reads a file's first line to tell whether the file is
 * already formatted. assign_chapters maps the answer's chapter times onto line indexes for both
 * writers, and every printed chapter time is that line's time, not the model's. The guide block
 * sits between two HTML comment markers, and the model's texts are escaped so that only the
 * block's own markers remain. read_first_line bounds its read, and formatted_title and
 * is_formatted_text test the "# " prefix of that line.
 */
#include "analysis/summary/markdown.h"

#include "analysis/summary/list_items.h"
#include "files/file_presence.h"
#include "text/unicode_text.h"
#include "text/utf8.h"

#include <algorithm>
#include <fstream>

namespace {

constexpr std::string_view block_start = "<!-- resume-auto -->";
constexpr std::string_view block_end = "<!-- /resume-auto -->";

std::string_view without_leading_feeds(std::string_view text)
{
    // Used on the text after the block, which brings its own blank line. Dropping the feeds
    // already there keeps them from piling up at each run.
    size_t start = text.find_first_not_of('\n');
    return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

// The model's text with the block's markers made plain text ("&lt;!-- …"):
// a marker inside the block would end it early at the next formatting and
// leave the rest of the old block behind, a little more at each run.
std::string without_block_markers(std::string_view text)
{
    std::string out(text);
    for (std::string_view marker : {block_start, block_end}) {
        for (size_t at = out.find(marker); at != std::string::npos; at = out.find(marker, at))
            out.replace(at, 1, "&lt;");
    }
    return out;
}

std::vector<std::string> without_block_markers(const std::vector<std::string>& texts)
{
    std::vector<std::string> out;
    out.reserve(texts.size());
    for (const std::string& text : texts)
        out.push_back(without_block_markers(text));
    return out;
}

} // namespace

std::vector<PlacedChapter> assign_chapters(const std::vector<TimedLine>& lines, const std::vector<AiChapter>& chapters)
{
    std::vector<PlacedChapter> placed;
    if (lines.empty())
        return placed;
    // The first line at or after a time is the first whose running maximum
    // reaches it; the running maximum never decreases, so it can be searched.
    std::vector<uint64_t> running_max(lines.size());
    uint64_t highest = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        highest = std::max(highest, lines[i].time_ms);
        running_max[i] = highest;
    }
    std::vector<const AiChapter*> sorted;
    sorted.reserve(chapters.size());
    for (const auto& chapter : chapters)
        sorted.push_back(&chapter);
    // The sort is stable, so chapters with equal times keep answer order. The second of them finds
    // the same line and is dropped below.
    std::ranges::stable_sort(sorted, {}, [](const AiChapter* chapter) { return chapter->time_ms; });
    for (const AiChapter* chapter : sorted) {
        auto found = std::ranges::lower_bound(running_max, chapter->time_ms);
        // Its time is above every line's time, so no line can hold it.
        if (found == running_max.end())
            continue;
        auto index = static_cast<size_t>(found - running_max.begin());
        if (placed.empty())
            index = 0;
        else if (index <= placed.back().line_index)
            continue;
        placed.push_back({index, *chapter});
    }
    return placed;
}

std::string render_summary_markdown(std::string_view stem, const AiAnswer& answer, const std::vector<TimedLine>& lines)
{
    std::string_view heading = answer.title.empty() ? stem : std::string_view(answer.title);
    // The duration is the last line's time, even when an earlier line carries a later time.
    std::string duration = hms_text(lines.empty() ? 0 : lines.back().time_ms);
    std::vector<PlacedChapter> placed = assign_chapters(lines, answer.chapters);

    // Room for everything at once: the text is a few megabytes for a long
    // recording, and growing it would copy it again each time.
    size_t size = 512 + stem.size() * 2 + answer.title.size() + answer.summary.size();
    for (const auto& line : lines)
        size += line.text.size() + 1;
    for (const auto& action : answer.actions)
        size += action.size() + 3;
    for (const auto& chapter : placed)
        size += 2 * chapter.chapter.title.size() + chapter.chapter.phrase.size() + 64;
    std::string text;
    text.reserve(size);

    text += "# ";
    text += heading;
    text += "\n\nTranscription automatique de « ";
    text += stem;
    text += " », durée environ " + duration
        + ". « Moi » : la personne qui a enregistré (micro). « Participants » : les autres.\n\n";
    text += "## Résumé\n\n" + answer.summary + "\n\n";
    text += "## Actions et décisions\n\n" + bullet_list(answer.actions) + "\n";

    if (!placed.empty()) {
        text += "## Plan\n\n";
        for (size_t i = 0; i < placed.size(); ++i) {
            const AiChapter& chapter = placed[i].chapter;
            text += std::to_string(i + 1) + ". [" + hms_text(lines[placed[i].line_index].time_ms) + "] ";
            text += chapter.title;
            if (!chapter.phrase.empty())
                text += " : " + chapter.phrase;
            text += "\n";
        }
        text += "\n";
    }

    text += "## Transcription\n\n";
    // Without chapters there is neither plan nor headings: the lines are written as one run.
    if (placed.empty()) {
        for (const auto& line : lines) {
            text += line.text;
            text += '\n';
        }
        return text;
    }
    for (size_t i = 0; i < placed.size(); ++i) {
        size_t begin = placed[i].line_index;
        // A chapter's section runs to the next chapter's line, and the last one runs to the end of
        // the lines.
        size_t end = i + 1 < placed.size() ? placed[i + 1].line_index : lines.size();
        text += "### [" + hms_text(lines[begin].time_ms) + "] " + placed[i].chapter.title + "\n\n";
        for (size_t k = begin; k < end; ++k) {
            text += lines[k].text;
            text += '\n';
        }
        text += '\n';
    }
    return text;
}

std::string update_index_summary(std::string_view guide, const AiAnswer& answer, const std::vector<TimedLine>& lines)
{
    std::string plan;
    for (const auto& placed : assign_chapters(lines, answer.chapters))
        plan += "- [" + hms_text(lines[placed.line_index].time_ms) + "] " + without_block_markers(placed.chapter.title)
            + "\n";
    if (!plan.empty())
        plan = "**Plan**\n\n" + plan + "\n";

    std::string block = std::string(block_start) + "\n## Résumé automatique : " + without_block_markers(answer.title)
        + "\n\n" + without_block_markers(answer.summary) + "\n\n" + plan + "**Actions et décisions**\n\n"
        + bullet_list(without_block_markers(answer.actions)) + std::string(block_end) + "\n";

    size_t start = guide.find(block_start);
    size_t end = guide.find(block_end);
    // The block is replaced only when both markers exist in order. A lone or reversed marker is
    // left as it is, and a new block is inserted after the first line.
    if (start != std::string_view::npos && end != std::string_view::npos && start < end)
        return std::string(guide.substr(0, start)) + block + "\n"
            + std::string(without_leading_feeds(guide.substr(end + block_end.size())));
    size_t feed = guide.find('\n');
    if (feed != std::string_view::npos)
        return std::string(guide.substr(0, feed)) + "\n\n" + block + "\n"
            + std::string(without_leading_feeds(guide.substr(feed + 1)));
    // A guide without a line feed gets the block appended after a blank line; an empty guide
    // becomes "\n\n" followed by the block.
    return std::string(guide) + "\n\n" + block;
}

std::optional<std::string> read_first_line(const std::filesystem::path& file)
{
    // A named pipe or a device in the file's place would block the read.
    if (!is_existing_regular_file(file))
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    // Room for the longest line, its "\r" and its "\n"; nothing beyond is read.
    std::string head(FIRST_LINE_MAX_BYTES + 2, '\0');
    size_t got = 0;
    size_t feed = std::string::npos;
    while (got < head.size()) {
        // Reading in chunks of at most 8192 bytes lets a short first line stop the read early.
        size_t wanted = std::min<size_t>(8192, head.size() - got);
        in.read(head.data() + got, static_cast<std::streamsize>(wanted));
        auto chunk = static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0));
        // Only the new chunk is searched, because the earlier bytes held no line feed.
        size_t found = std::string_view(head.data() + got, chunk).find('\n');
        if (found != std::string_view::npos) {
            feed = got + found;
            break;
        }
        got += chunk;
        if (chunk < wanted)
            break; // the end of the file, or a read error
    }
    std::string line;
    if (feed != std::string::npos) {
        line = head.substr(0, feed);
        if (line.ends_with('\r'))
            line.pop_back();
    } else if (got > 0 && got < head.size() && !in.bad()) {
        line = head.substr(0, got); // a file of one line without its line feed
    } else {
        return std::nullopt; // empty, unreadable, or a line too long to be ours
    }
    // With max+2 bytes read, a "\r\n" line of max bytes fits. A line of max+1 bytes without "\r"
    // is refused here.
    if (line.size() > FIRST_LINE_MAX_BYTES || !is_valid_utf8(line))
        return std::nullopt;
    return line;
}

std::optional<std::string> formatted_title(const std::filesystem::path& file)
{
    auto line = read_first_line(file);
    if (!line || !line->starts_with("# "))
        return std::nullopt;
    // A first line of "# " plus spaces gives no title, although is_formatted_text counts it as
    // formatted.
    if (std::string_view title = trim_white_space(std::string_view(*line).substr(2)); !title.empty())
        return std::string(title);
    return std::nullopt;
}

bool is_formatted_text(const std::filesystem::path& file)
{
    auto line = read_first_line(file);
    return line && line->starts_with("# ");
}
