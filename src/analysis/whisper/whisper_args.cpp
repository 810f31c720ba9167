/*
 * Builds whisper-cli's argument list, derives its thread count from the processor count, and reads
 * the percentage out of a progress line; the three share no state.
 */
#include "analysis/whisper/whisper_args.h"

#include "text/unicode_text.h"

#include <algorithm>

std::vector<std::string> build_whisper_args(const std::filesystem::path& speech_model,
                                            const std::filesystem::path& vad_model,
                                            const std::filesystem::path& wav,
                                            const std::filesystem::path& output_prefix, unsigned threads,
                                            const std::optional<std::string>& vocabulary)
{
    std::vector<std::string> args{"-m", speech_model.string(), "-l", "fr", "-t", std::to_string(threads),
                                  "--vad", "--vad-model", vad_model.string(), "--max-context", "0",
                                  "-pp", "-oj", "-of", output_prefix.string()};
    // The vocabulary is passed untrimmed, and one holding only white space adds no prompt. The
    // prompt goes in before "-f", so the WAV stays the last argument.
    if (vocabulary && !trim_white_space(*vocabulary).empty())
        args.insert(args.end(), {"--prompt", *vocabulary});
    args.insert(args.end(), {"-f", wav.string()});
    return args;
}

unsigned whisper_thread_count(unsigned logical_processors)
{
    // 8 processors give 4, clamped to 3; 5 give 2; 1 or 0 give 0, raised to 1.
    return std::clamp(logical_processors / 2, 1u, 3u);
}

std::optional<uint8_t> parse_whisper_progress(std::string_view line)
{
    constexpr std::string_view key = "progress =";
    size_t at = line.find(key);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = line.substr(at + key.size());
    // Only the text up to a second "progress =" counts: "progress = 42% progress = 43%" reads as
    // 42.
    rest = rest.substr(0, rest.find(key));
    rest = trim_white_space(rest);
    // Every trailing '%' goes, then any white space before it, so " 42 %" gives "42".
    while (rest.ends_with('%'))
        rest.remove_suffix(1);
    rest = trim_white_space(rest);
    if (rest.starts_with('+'))
        rest.remove_prefix(1);
    if (rest.empty())
        return std::nullopt;
    unsigned value = 0;
    for (char c : rest) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Checked after each digit, so the value never overflows: "300" gives nothing, "0042"
        // gives 42, and a '-' fails the digit test.
        if (value > 255)
            return std::nullopt;
    }
    return static_cast<uint8_t>(value);
}
