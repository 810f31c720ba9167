/*
 * Renders the folder guide as Markdown and escapes file names so they stay usable as links.
 * render_folder_guide writes, in order, the facts, the file links, the reading notes, the two
 * marker sections and the slide table. It checks once whether the phrases are sorted by start, so
 * every nearest-phrase lookup can use binary search instead of a backward scan. Link targets are
 * percent-encoded byte by byte, with well-formed UTF-8 passed through. Link texts get their
 * brackets and backslashes escaped.
 */
#include "analysis/guide.h"

#include "text/unicode_text.h"
#include "text/utf8.h"

#include <algorithm>

namespace {

// The longest phrase text shown, as handed to first_scalar_values; a longer text is cut and
// followed by an ellipsis.
constexpr size_t nearest_phrase_characters = 140;

// The phrase started last at or before time_ms: by binary search over
// phrases sorted by start, by a scan from the end otherwise.
const TranscriptSegment* find_nearest(const std::vector<TranscriptSegment>& segments, uint64_t time_ms, bool sorted)
{
    if (sorted) {
        // upper_bound finds the first phrase starting after time_ms, and the one before it is the
        // last starting at or before it, so among equal starts the last wins. Example: starts 0,
        // 5000, 5000, 9000 and time 7000 give the second 5000.
        auto after = std::upper_bound(segments.begin(), segments.end(), time_ms,
                                      [](uint64_t t, const TranscriptSegment& s) { return t < s.start_ms; });
        return after == segments.begin() ? nullptr : &*(after - 1);
    }
    // Without sorting, the last phrase in vector order that had started is returned, which need
    // not be the one with the latest start.
    for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
        if (it->start_ms <= time_ms)
            return &*it;
    }
    return nullptr;
}

std::string phrase_line(const TranscriptSegment& segment)
{
    std::string_view text = trim_white_space(segment.text);
    std::string line(source_label(segment.source));
    line += " : ";
    std::string_view shown = first_scalar_values(text, nearest_phrase_characters);
    line += shown;
    if (shown.size() < text.size())
        line += "…";
    return line;
}

std::optional<std::string> nearest_line(const std::vector<TranscriptSegment>& segments, uint64_t time_ms, bool sorted)
{
    const TranscriptSegment* segment = find_nearest(segments, time_ms, sorted);
    if (segment == nullptr)
        return std::nullopt;
    return phrase_line(*segment);
}

std::string replace_all(std::string_view text, char from, std::string_view to)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == from)
            out += to;
        else
            out += c;
    }
    return out;
}

// Characters kept as they are in a link target: RFC 3986's unreserved and
// the sub-delimiters, less the parentheses, which could end a Markdown link.
bool kept_in_link(unsigned char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("-._~!$&'*+,;=@/").find(static_cast<char>(c)) != std::string_view::npos;
}

// The length of the well-formed UTF-8 sequence starting at `at`; 0 when
// the byte there starts none.
size_t utf8_sequence_at(std::string_view bytes, size_t at)
{
    const unsigned char lead = static_cast<unsigned char>(bytes[at]);
    // The lead byte sets the expected length: 0xF0 and up four, 0xE0 three, 0xC0 two, and a
    // continuation byte 0x80 to 0xBF none. is_valid_utf8 then checks the whole slice, so a bad
    // continuation or a sequence running past the end gives 0.
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || at + length > bytes.size() || !is_valid_utf8(bytes.substr(at, length)))
        return 0;
    return length;
}

std::string link_to(const std::string& name)
{
    // The visible text is the lossy UTF-8 of the name, escaped, while the target works on the raw
    // bytes, so a non-UTF-8 byte is percent-encoded rather than replaced.
    return "[" + link_text(valid_utf8_lossy(name)) + "](" + link_target(name) + ")";
}

void append_marker_section(std::string& out, std::string_view heading, std::string_view intro,
                           const std::vector<uint64_t>& times, const std::vector<TranscriptSegment>& segments,
                           bool sorted)
{
    // An empty list adds no heading at all.
    if (times.empty())
        return;
    out += heading;
    out += "\n\n";
    out += intro;
    out += "\n\n";
    for (uint64_t ms : times) {
        out += "- `" + format_clock(ms) + "`";
        // A time before the first phrase gets only its clock.
        if (std::optional<std::string> phrase = nearest_line(segments, ms, sorted))
            out += " — phrase la plus proche : " + *phrase;
        out += '\n';
    }
    out += '\n';
}

} // namespace

std::string link_target(std::string_view bytes)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        // ASCII bytes in the kept set pass through; any other ASCII byte, such as a space, '%', a
        // parenthesis, '?' or '#', falls to the percent branch.
        if (c < 0x80 && kept_in_link(c)) {
            out += static_cast<char>(c);
            ++i;
        } else if (const size_t length = c >= 0x80 ? utf8_sequence_at(bytes, i) : 0; length > 0) {
            out += bytes.substr(i, length);
            i += length;
        } else {
            // Two upper-case hex digits from the high and low nibble: a space, 0x20, gives %20.
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
            ++i;
        }
    }
    return out;
}

std::string link_text(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '[' || c == ']' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

std::optional<std::string> nearest_phrase(const std::vector<TranscriptSegment>& segments, uint64_t time_ms)
{
    return nearest_line(segments, time_ms, false);
}

std::string render_folder_guide(const GuideInput& input)
{
    // Checked once here so every lookup below can binary search; unsorted input still works
    // through the backward scan.
    const bool sorted = std::is_sorted(input.segments.begin(), input.segments.end(),
                                       [](const TranscriptSegment& a, const TranscriptSegment& b) {
                                           return a.start_ms < b.start_ms;
                                       });
    // Every phrase not from Moi is counted as Participants, so the two counts always add up to the
    // total.
    const size_t moi_count = static_cast<size_t>(std::count_if(
        input.segments.begin(), input.segments.end(),
        [](const TranscriptSegment& s) { return s.source == Source::Moi; }));

    std::string out;
    out += "# Dossier d'analyse : " + input.title + "\n\n";
    out += "Ce dossier a été produit par Morvela à partir d'un enregistrement de visioconférence. Tout est local : "
           "rien n'a été envoyé hors de l'ordinateur.\n\n";
    out += "## Informations\n\n";
    if (input.started_at)
        out += "- Début : " + *input.started_at + "\n";
    if (input.duration_ms)
        out += "- Durée : " + format_clock(*input.duration_ms) + "\n";
    if (input.visio)
        out += "- Logiciel de visio : " + *input.visio + "\n";
    out += "- Transcription : " + input.engine + " (" + input.model + "), langue : français\n";
    out += "- Phrases : " + std::to_string(input.segments.size()) + " au total (" + std::to_string(moi_count)
        + " de « Moi », " + std::to_string(input.segments.size() - moi_count) + " de « Participants »)\n";
    out += "- Moments importants : " + std::to_string(input.markers_ms.size()) + "\n";
    if (!input.arrivals_ms.empty())
        out += "- Arrivées de nouveaux intervenants : " + std::to_string(input.arrivals_ms.size()) + "\n";
    out += "- Captures de diapositives : " + std::to_string(input.slides.size()) + "\n\n";
    for (const std::string& warning : input.warnings)
        out += "> Attention : " + warning + "\n";

    out += "## Fichiers\n\n";
    out += "- Vidéo : " + link_to(input.video_name) + "\n";
    out += "- Transcription complète (à lire en premier) : " + link_to(input.txt_name) + "\n";
    out += "- Transcription structurée (JSON, avec les moments importants) : " + link_to(input.json_name) + "\n";
    out += "- Sous-titres : " + link_to(input.srt_name) + " et " + link_to(input.vtt_name) + "\n\n";

    out += "## Comment lire ce dossier\n\n";
    out += "- Chaque phrase de la transcription commence par son heure `[HH:MM:SS]` dans la vidéo, puis sa source.\n";
    out += "- **Moi** = la personne qui a lancé l'enregistrement (son micro). **Participants** = tout ce qui vient de "
           "l'application de visio (le formateur et les autres).\n";
    out += "- La reconnaissance vocale peut se tromper, surtout sur les noms propres et les mots anglais : recouper "
           "avec les captures.\n";
    out += "- Les captures sont prises à chaque changement marqué de l'écran ; leur nom contient l'heure.\n\n";

    append_marker_section(out, "## Moments importants", "Posés par la personne pendant la séance.", input.markers_ms,
                          input.segments, sorted);
    append_marker_section(out, "## Nouveaux intervenants", "Arrivées notées par la personne pendant la séance.",
                          input.arrivals_ms, input.segments, sorted);

    if (!input.slides.empty()) {
        out += "## Captures de diapositives\n\n";
        out += "| Heure | Image | Phrase proche |\n";
        out += "|---|---|---|\n";
        for (const SlideLink& slide : input.slides) {
            std::optional<std::string> phrase = nearest_line(input.segments, slide.time_ms, sorted);
            // Pipes in the phrase become slashes so they cannot split the table cell; a slide
            // before the first phrase leaves that cell empty.
            out += "| `" + format_clock(slide.time_ms) + "` | ![](" + link_target(slide.link) + ") | "
                + (phrase ? replace_all(*phrase, '|', "/") : std::string()) + " |\n";
        }
        out += '\n';
    }
    return out;
}
