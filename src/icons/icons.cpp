/*
 * Serves icon SVG documents from generated tables of names and path bodies. The names are sorted,
 * so a name is found by binary search and its index is the icon id, and the fixed Icon set is
 * resolved to ids at compile time. icon_svg wraps a body in an svg element with the requested
 * stroke colour and width. It keeps each distinct document in a process-wide, mutex-guarded cache
 * whose entries are shared through shared_ptr; once storing into the cache fails, it is bypassed
 * for the rest of the run.
 */
#include "icons/icons.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <tuple>

namespace {

#include "icons/lucide_data.inc"

constexpr std::optional<uint16_t> find_icon(std::string_view name)
{
    // lower_bound relies on the sort that the static_assert below checks; the exact-match test is
    // still needed because lower_bound also stops at the next larger name.
    auto it = std::lower_bound(LUCIDE_NAMES.begin(), LUCIDE_NAMES.end(), name);
    if (it == LUCIDE_NAMES.end() || *it != name)
        return std::nullopt;
    // The id fits uint16_t because the icon count is asserted to stay within UINT16_MAX.
    return static_cast<uint16_t>(it - LUCIDE_NAMES.begin());
}

constexpr uint16_t required_icon(std::string_view name)
{
    std::optional<uint16_t> id = find_icon(name);
    if (!id)
        throw "icon missing from the carried set"; // a compile-time error in a constant expression
    return *id;
}

static_assert(LUCIDE_ICON_COUNT <= UINT16_MAX);
static_assert(std::is_sorted(LUCIDE_NAMES.begin(), LUCIDE_NAMES.end()));

// The key of a document: id, colour as 0xRRGGBBAA, stroke width's bits.
using IconCacheKey = std::tuple<uint16_t, uint32_t, uint32_t>;

struct IconCache {
    std::mutex mutex;
    bool poisoned = false; // set when a locked section failed; never cleared
    std::map<IconCacheKey, std::shared_ptr<const std::string>> documents;
};

IconCache& icon_cache()
{
    static IconCache* cache = new IconCache; // never destroyed: workers may still draw at exit
    return *cache;
}

std::string colour_text(uint32_t rgba)
{
    // Unpacks 0xRRGGBBAA: 0xFF000080 gives "rgba(255,0,0,0.5020)", while the fully opaque
    // 0xFF0000FF gives "#ff0000".
    const unsigned r = rgba >> 24, g = (rgba >> 16) & 0xFF, b = (rgba >> 8) & 0xFF, a = rgba & 0xFF;
    char text[48];
    if (a == 255)
        std::snprintf(text, sizeof text, "#%02x%02x%02x", r, g, b);
    else
        std::snprintf(text, sizeof text, "rgba(%u,%u,%u,%.4f)", r, g, b, static_cast<double>(a) / 255.0);
    return text;
}

std::string stroke_width_text(float width)
{
    // Rounds to thousandths first, so 1.23456 is written as "1.235"; a value that is then whole,
    // such as 2.0004, is written as the integer "2", clamped into int32_t range.
    const float w = std::round(width * 1000.0f) / 1000.0f;
    const float whole = std::round(w);
    if (std::fabs(w - whole) < 0x1p-23f) {
        int32_t value = 0;
        if (std::isnan(whole))
            value = 0;
        else if (whole >= 2147483648.0f)
            value = INT32_MAX;
        else if (whole < -2147483648.0f)
            value = INT32_MIN;
        else
            value = static_cast<int32_t>(whole);
        return std::to_string(value);
    }
    char text[32];
    auto [end, error] = std::to_chars(text, text + sizeof text, w);
    // to_chars gives the shortest text that reads back as the same float; if it fails, the width
    // "2" is written instead.
    return error == std::errc() ? std::string(text, end) : std::string("2");
}

std::string hex8(uint32_t value)
{
    char text[9];
    // Always eight zero-padded lower-case hex digits, so both URI fields have a fixed width.
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

} // namespace

// Compiling fails when the carried set lacks one of these names.
constexpr std::array<uint16_t, ICON_TABLE_SIZE> ICON_TABLE{
    required_icon("house"),       required_icon("video"),      required_icon("file-text"),
    required_icon("folder"),      required_icon("settings"),   required_icon("flag"),
    required_icon("circle-stop"), required_icon("list-video"), required_icon("download"),
    required_icon("user-plus"),
};

std::span<const std::string_view> icon_names()
{
    return LUCIDE_NAMES;
}

std::span<const std::string_view> icon_bodies()
{
    return LUCIDE_BODIES;
}

uint16_t icon_id(Icon icon)
{
    // at throws std::out_of_range for an Icon value past the end of the table.
    return ICON_TABLE.at(static_cast<size_t>(icon));
}

std::optional<uint16_t> icon_id_by_name(std::string_view name)
{
    return find_icon(name);
}

IconDocument icon_svg(const IconRequest& request)
{
    // Both tables are indexed by the same id, and an id past their end throws std::out_of_range.
    const std::string_view name = LUCIDE_NAMES.at(request.id);
    const std::string_view body = LUCIDE_BODIES.at(request.id);
    // With no colour given, the stroke is opaque white, 0xFFFFFFFF.
    const uint32_t colour = request.colour ? (uint32_t{request.colour->r} << 24 | uint32_t{request.colour->g} << 16 |
                                              uint32_t{request.colour->b} << 8 | uint32_t{request.colour->a})
                                           : 0xFFFFFFFFu;
    // The width goes into the key and the URI as its raw bits, so widths that differ in any bit,
    // such as 0.0 and -0.0, get separate documents even though both print as "0".
    const uint32_t width_bits = std::bit_cast<uint32_t>(request.stroke_width);
    const IconCacheKey key{request.id, colour, width_bits};
    IconDocument document;
    // For colour FF0000FF and width 1.5 (bits 3fc00000), the URI ends in
    // ".c=ff0000ff.sw=3fc00000.svg", so each cache key has its own URI.
    document.uri = "bytes://lucide/" + std::string(name) + ".c=" + hex8(colour) + ".sw=" + hex8(width_bits) + ".svg";

    IconCache& cache = icon_cache();
    {
        // The lock covers only the lookup and the document is built unlocked, so two threads that
        // miss the same key may both build it.
        std::lock_guard lock(cache.mutex);
        if (!cache.poisoned) {
            auto found = cache.documents.find(key);
            if (found != cache.documents.end()) {
                document.bytes = found->second;
                return document;
            }
        }
    }

    auto text = std::make_shared<std::string>();
    // The 192 extra bytes cover the fixed svg wrapper around the body.
    text->reserve(body.size() + 192);
    *text += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\" "
             "fill=\"none\" stroke=\"";
    *text += colour_text(colour);
    *text += "\" stroke-width=\"";
    *text += stroke_width_text(request.stroke_width);
    *text += "\" stroke-linecap=\"round\" stroke-linejoin=\"round\">";
    *text += body;
    *text += "</svg>";
    document.bytes = std::move(text);

    std::lock_guard lock(cache.mutex);
    if (!cache.poisoned) {
        try {
            cache.documents.try_emplace(key, document.bytes); // an entry stored meanwhile stays
        } catch (...) {
            // After a failed store, the error goes on to the caller and later calls neither read
            // from nor store into the cache, building every document anew.
            cache.poisoned = true;
            throw;
        }
    }
    return document;
}

// Unlike icon_svg, which only ever sets the flag, this can also clear it.
void set_icon_cache_poisoned_for_test(bool poisoned)
{
    IconCache& cache = icon_cache();
    std::lock_guard lock(cache.mutex);
    cache.poisoned = poisoned;
}
