/*
 * Builds the working-folder file names from a source's word and recognises them again. is_run_file
 * tries both sources against each pattern the builders produce.
 */
#include "analysis/work_files.h"

#include <array>
#include <cstdio>

namespace {

constexpr std::array<Source, 2> SOURCES = {Source::Moi, Source::Participants};

bool only_digits(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::string word_of(Source source)
{
    return std::string(source_word(source));
}

} // namespace

std::string extracted_track_name(Source source)
{
    return word_of(source) + ".wav";
}

std::string chunk_wav_name(Source source)
{
    return word_of(source) + ".part.wav";
}

std::string chunk_base_name(Source source, size_t index)
{
    char digits[24];
    // At least four digits, zero-padded: 3 gives "0003", and 12345 stays "12345". Twenty-four
    // bytes hold the digits of any size_t.
    std::snprintf(digits, sizeof digits, "%04zu", index);
    return word_of(source) + ".part" + digits;
}

std::string chunk_result_name(Source source, size_t index)
{
    return chunk_base_name(source, index) + ".json";
}

std::string whole_source_name(Source source)
{
    return word_of(source) + ".json";
}

bool is_run_file(std::string_view name)
{
    if (name == RESULTS_KEY_FILE)
        return true;
    for (Source source : SOURCES) {
        if (name == extracted_track_name(source) || name == chunk_wav_name(source))
            return true;
        const std::string chunk_prefix = word_of(source) + ".part";
        // Once the ".part" prefix and the ".json" suffix are removed, at least four digits must
        // remain. "moi.part0003.json" matches and "moi.part12.json" does not. "moi.json" lacks the
        // prefix, so the user's whole source is never taken as a run file.
        if (name.starts_with(chunk_prefix) && name.ends_with(".json")) {
            name.remove_prefix(chunk_prefix.size());
            name.remove_suffix(std::string_view(".json").size());
            if (name.size() >= 4 && only_digits(name))
                return true;
            return false;
        }
    }
    return false;
}
