#include "analysis/results_key.h"

#include "files/read_file.h"
#include "files/safe_write.h"
#include "tools/error_texts.h"

#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One value per line: line ends and the escape itself are escaped, so no
// value can pass for another field.
std::string escaped(std::string_view value)
{
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

void add_line(std::string& key, std::string_view name, std::string_view value)
{
    key += name;
    key += '=';
    key += escaped(value);
    key += '\n';
}

} // namespace

std::expected<std::string, std::string> results_key_text(const fs::path& video,
                                                         const std::array<SourceSpec, 2>& sources,
                                                         std::string_view speech_model,
                                                         const std::optional<std::string>& vocabulary)
{
    std::error_code error;
    const uintmax_t size = fs::file_size(video, error);
    if (error)
        return std::unexpected(path_error_text(video, error));
    const fs::file_time_type modified = fs::last_write_time(video, error);
    if (error)
        return std::unexpected(path_error_text(video, error));

    std::string key;
    add_line(key, "video", video.filename().string());
    add_line(key, "taille", std::to_string(size));
    add_line(key, "modification", std::to_string(modified.time_since_epoch().count()));
    for (const SourceSpec& spec : sources) {
        const std::string word(source_word(spec.source));
        add_line(key, "piste " + word, spec.track ? std::to_string(*spec.track) : "aucune");
        add_line(key, "filtre " + word, spec.filter.value_or(""));
    }
    add_line(key, "modele", speech_model);
    // An absent vocabulary and an empty one give whisper-cli the same prompt: none.
    add_line(key, "vocabulaire", vocabulary.value_or(""));
    return key;
}

std::expected<void, std::string> claim_working_folder(const fs::path& work, std::string_view key)
{
    // A link would lead the removals below into another folder, perhaps one
    // of the user's own.
    std::error_code error;
    const fs::file_type type = fs::symlink_status(work, error).type();
    if (error)
        return std::unexpected(path_error_text(work, error));
    if (type == fs::file_type::symlink)
        return std::unexpected(work.string() + " : ce dossier de travail est un lien vers un autre dossier. "
                                               "Remplacez-le par un vrai dossier pour transcrire cette vidéo.");
    if (type != fs::file_type::directory)
        return std::unexpected(path_error_text(work, std::make_error_code(std::errc::not_a_directory)));

    // A key reached through a link is no key: the link goes with the rest.
    const fs::path key_file = work / RESULTS_KEY_FILE;
    std::optional<std::string> stored;
    if (fs::is_regular_file(fs::symlink_status(key_file, error)))
        stored = read_whole_file(key_file);
    const bool same_key = stored && *stored == key;

    // The key goes first, so that a folder left half cleared has none.
    if (!same_key) {
        fs::remove(key_file, error);
        if (error)
            return std::unexpected(path_error_text(key_file, error));
    }
    // Under the same key the results stay, but a link at a name the run
    // writes goes: FFmpeg and whisper-cli would write through it into a file
    // outside the folder.
    std::vector<fs::path> entries;
    fs::directory_iterator listing(work, error);
    for (; !error && listing != fs::directory_iterator(); listing.increment(error)) {
        if (!is_run_file(listing->path().filename().string()))
            continue;
        const fs::file_type entry_type = listing->symlink_status(error).type();
        // The run writes files only: a folder of that name is someone else's.
        if (!error && (same_key ? entry_type == fs::file_type::symlink : entry_type != fs::file_type::directory))
            entries.push_back(listing->path());
    }
    if (error)
        return std::unexpected(path_error_text(work, error));
    for (const fs::path& entry : entries) {
        fs::remove(entry, error); // a link is removed, never followed
        if (error)
            return std::unexpected(path_error_text(entry, error));
    }
    if (same_key)
        return {};

    if (auto written = write_file_safely(key_file, key); !written)
        return std::unexpected(path_error_text(key_file, written.error()));
    return {};
}

std::expected<void, std::string> free_run_name(const fs::path& file)
{
    std::error_code error;
    const fs::file_type type = fs::symlink_status(file, error).type();
    if (type == fs::file_type::not_found)
        return {};
    if (error)
        return std::unexpected(path_error_text(file, error));
    if (type == fs::file_type::directory)
        return {};
    fs::remove(file, error); // a link is removed, never followed
    if (error)
        return std::unexpected(path_error_text(file, error));
    return {};
}
