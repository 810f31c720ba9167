#include "obs/install_archive.h"

#include "files/safe_write.h"
#include "obs/install_lookup.h"
#include "platform/os_error.h"
#include "platform/output_file.h"
#include "platform/process.h"
#include "tools/error_texts.h"

#include <zip.h>

#include <chrono>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr size_t COPY_BUFFER_BYTES = 256 * 1024;
constexpr std::chrono::seconds WORKING_FILE_GRACE{3600};

const std::string UNSAFE_NAME_TEXT = "Chemin dangereux dans l'archive : installation annulée.";
const std::string TOO_LARGE_TEXT = "L'archive est anormalement volumineuse : installation annulée.";

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
struct ZipError {
    zip_error_t error;
    ZipError() { zip_error_init(&error); }
    ZipError(const ZipError&) = delete;
    ZipError& operator=(const ZipError&) = delete;
    ~ZipError() { zip_error_fini(&error); }
};

using Archive = std::unique_ptr<zip_t, ArchiveCloser>;
using Entry = std::unique_ptr<zip_file_t, EntryCloser>;

// Opening the file is the system's business, reading its directory the
// archive reader's: each failure keeps its own wording.
std::expected<Archive, std::string> open_archive(const fs::path& path)
{
    ZipError failure;
    zip_source_t* source = zip_source_file_create(path.string().c_str(), 0, -1, &failure.error);
    if (source == nullptr)
        return std::unexpected("Archive d'OBS illisible : " + std::string(zip_error_strerror(&failure.error)));
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &failure.error);
    if (archive == nullptr) {
        zip_source_free(source);
        int code = zip_error_code_zip(&failure.error);
        if (code == ZIP_ER_NOENT)
            return std::unexpected(os_error_text(ENOENT));
        if (code == ZIP_ER_OPEN && zip_error_system_type(&failure.error) == ZIP_ET_SYS)
            return std::unexpected(os_error_text(zip_error_code_system(&failure.error)));
        return std::unexpected("Archive d'OBS illisible : " + std::string(zip_error_strerror(&failure.error)));
    }
    return Archive(archive);
}

bool is_separator(char c)
{
    return c == '/' || c == '\\';
}

bool is_ascii_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Copies one entry's content into its file. Gives the bytes copied, or the
// sentence that ends the extraction.
std::expected<uint64_t, std::string> copy_entry(zip_file_t* entry, OutputFile& file, const fs::path& safe_path,
                                                uint64_t entry_limit)
{
    std::vector<char> buffer(COPY_BUFFER_BYTES);
    uint64_t copied = 0;
    while (copied < entry_limit) {
        uint64_t wanted = std::min<uint64_t>(buffer.size(), entry_limit - copied);
        zip_int64_t got = zip_fread(entry, buffer.data(), wanted);
        if (got < 0)
            return std::unexpected(extraction_error_text(safe_path, std::string(zip_file_strerror(entry))));
        if (got == 0)
            return copied;
        if (auto written = file.write(std::string_view(buffer.data(), static_cast<size_t>(got))); !written)
            return std::unexpected(extraction_error_text(safe_path, written.error()));
        copied += static_cast<uint64_t>(got);
    }
    return copied;
}

} // namespace

std::optional<fs::path> safe_archive_path(std::string_view name)
{
    if (name.find('\0') != std::string_view::npos)
        return std::nullopt;
    if (!name.empty() && is_separator(name.front()))
        return std::nullopt;
    if (name.size() >= 2 && is_ascii_letter(name[0]) && name[1] == ':')
        return std::nullopt;

    std::vector<std::string_view> components;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !is_separator(name[end]))
            ++end;
        std::string_view component = name.substr(start, end - start);
        if (component == "..") {
            if (components.empty())
                return std::nullopt;
            components.pop_back();
        } else if (!component.empty() && component != ".") {
            components.push_back(component);
        }
        start = end + 1;
    }
    fs::path path;
    for (std::string_view component : components)
        path /= fs::path(std::string(component));
    return path;
}

std::expected<void, std::string> extract_obs_archive(const fs::path& archive_path, const fs::path& staging,
                                                     const ExtractionLimits& limits)
{
    auto archive = open_archive(archive_path);
    if (!archive)
        return std::unexpected(archive.error());

    zip_int64_t count = zip_get_num_entries(archive->get(), 0);
    uint64_t total = 0;
    for (zip_int64_t index = 0; index < count; ++index) {
        auto i = static_cast<zip_uint64_t>(index);
        Entry entry(zip_fopen_index(archive->get(), i, 0));
        if (!entry)
            return std::unexpected(std::string(zip_strerror(archive->get())));
        const char* raw_name = zip_get_name(archive->get(), i, 0);
        if (raw_name == nullptr)
            return std::unexpected(std::string(zip_strerror(archive->get())));
        std::string_view name(raw_name);

        auto safe_path = safe_archive_path(name);
        if (!safe_path)
            return std::unexpected(UNSAFE_NAME_TEXT);
        const fs::path destination = staging / *safe_path;
        std::error_code error;

        if (!name.empty() && is_separator(name.back())) {
            fs::create_directories(destination, error);
            if (error)
                return std::unexpected(destination.string() + " : " + os_error_text(error));
            continue;
        }

        const fs::path parent = destination.parent_path();
        fs::create_directories(parent, error);
        if (error)
            return std::unexpected(path_error_text(parent, error));
        auto file = OutputFile::create(destination);
        if (!file)
            return std::unexpected(path_error_text(destination, file.error()));

        auto copied = copy_entry(entry.get(), *file, *safe_path, limits.entry_bytes);
        if (!copied)
            return std::unexpected(copied.error());
        if (*copied >= limits.entry_bytes)
            return std::unexpected(TOO_LARGE_TEXT);
        total += *copied;
        if (total > limits.total_bytes)
            return std::unexpected(TOO_LARGE_TEXT);
        if (auto closed = file->close(); !closed)
            return std::unexpected(extraction_error_text(*safe_path, closed.error()));
    }

    if (!is_existing_regular_file(obs_exe_path(staging)))
        return std::unexpected(std::string("L'archive ne contient pas obs64.exe."));
    return {};
}

std::string locked_obs_copy_error(const std::error_code& error)
{
    return "Ancienne copie d'OBS verrouillée : " + os_error_text(error);
}

std::expected<void, std::string> activate_staged_obs_copy(const fs::path& staging, const fs::path& target)
{
    const fs::path marker = staging / "portable_mode.txt";
    auto file = OutputFile::create(marker);
    if (!file)
        return std::unexpected("portable_mode.txt : " + os_error_text(file.error()));
    if (auto closed = file->close(); !closed)
        return std::unexpected("portable_mode.txt : " + os_error_text(closed.error()));

    std::error_code error;
    fs::file_status existing = fs::symlink_status(target, error);
    if (!error && fs::exists(existing)) {
        fs::remove_all(target, error);
        if (error)
            return std::unexpected(locked_obs_copy_error(error));
    }

    if (auto renamed = rename_with_retries(staging, target); !renamed)
        return std::unexpected("Activation de la nouvelle version impossible : " + os_error_text(renamed.error()));
    return {};
}

std::expected<void, std::string> activate_obs_copy(const fs::path& archive, const fs::path& staging,
                                                   const fs::path& target, const ExtractionLimits& limits)
{
    std::error_code error;
    fs::remove_all(staging, error);
    fs::create_directories(staging, error);
    if (error)
        return std::unexpected(os_error_text(error));
    if (auto extracted = extract_obs_archive(archive, staging, limits); !extracted)
        return extracted;
    return activate_staged_obs_copy(staging, target);
}

static bool is_working_name(std::string_view name)
{
    return name.ends_with(".staging") || name.ends_with(".part") || name.ends_with(".download.zip");
}

static bool is_recent(const fs::directory_entry& entry)
{
    std::error_code error;
    fs::file_time_type changed = entry.last_write_time(error);
    if (error)
        return true; // unreadable: spared, like every entry that cannot be read
    return changed > fs::file_time_type::clock::now() - WORKING_FILE_GRACE;
}

void clean_obs_folder(const fs::path& data_dir, std::string_view keep)
{
    std::error_code error;
    for (fs::directory_iterator it(data_dir / "obs", error), end; !error && it != end; it.increment(error)) {
        const fs::directory_entry& entry = *it;
        std::string name = entry.path().filename().string();
        if (name == keep)
            continue;
        if (is_working_name(name) && is_recent(entry))
            continue;

        std::error_code ignored;
        fs::file_status followed = fs::status(entry.path(), ignored);
        fs::file_status own = fs::symlink_status(entry.path(), ignored);
        if (fs::is_directory(followed) && !fs::is_symlink(own)) {
            // Files held open are not protected against removal here, so a
            // copy in use is recognised by its running executable.
            fs::path exe = obs_exe_path(entry.path());
            if (is_existing_regular_file(exe) && !find_processes_by_exe(exe).empty())
                continue;
            fs::remove_all(entry.path(), ignored);
        } else {
            fs::remove(entry.path(), ignored);
        }
    }
}
