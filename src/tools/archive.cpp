#include "tools/archive.h"

#include "platform/mapped_file.h"
#include "platform/os_error.h"
#include "platform/output_file.h"
#include "platform/tool_programs.h"
#include "tools/error_texts.h"

#include <zip.h>

#include <memory>

namespace fs = std::filesystem;

namespace {

constexpr size_t COPY_BUFFER_BYTES = 256 * 1024;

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

// The archive's bytes stay mapped while the reader uses them.
struct OpenArchive {
    MappedFile file;
    Archive archive;
};

// Opening the file is the system's business, reading its directory the
// archive reader's: each failure keeps its own wording.
std::expected<OpenArchive, std::string> open_archive(const fs::path& path, const ExtractionTexts& texts)
{
    auto mapped = MappedFile::open(path);
    if (!mapped)
        return std::unexpected(os_error_text(mapped.error()));
    OpenArchive result{std::move(*mapped), nullptr};
    std::string_view bytes = result.file.bytes();

    ZipError failure;
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &failure.error);
    if (source == nullptr)
        return std::unexpected(texts.unreadable + " : " + zip_error_strerror(&failure.error));
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &failure.error);
    if (archive == nullptr) {
        zip_source_free(source);
        return std::unexpected(texts.unreadable + " : " + zip_error_strerror(&failure.error));
    }
    result.archive.reset(archive);
    return result;
}

bool is_separator(char c)
{
    return c == '/' || c == '\\';
}

bool is_ascii_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The reader's own wording for one of its error codes, so that a fault found
// here reads like the same fault found by the reader.
std::string reader_error_text(int code)
{
    ZipError failure;
    zip_error_set(&failure.error, code, 0);
    return zip_error_strerror(&failure.error);
}

// Copies one entry's content into its file, stopping at `limit` bytes. Gives
// the bytes copied, or the sentence that ends the extraction.
std::expected<uint64_t, std::string> copy_entry(zip_file_t* entry, OutputFile& file, const fs::path& place,
                                                uint64_t limit, std::vector<char>& buffer)
{
    uint64_t copied = 0;
    while (copied < limit) {
        uint64_t wanted = std::min<uint64_t>(buffer.size(), limit - copied);
        zip_int64_t got = zip_fread(entry, buffer.data(), wanted);
        if (got < 0)
            return std::unexpected(extraction_error_text(place, std::string(zip_file_strerror(entry))));
        if (got == 0)
            return copied;
        if (auto written = file.write(std::string_view(buffer.data(), static_cast<size_t>(got))); !written)
            return std::unexpected(extraction_error_text(place, written.error()));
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

std::optional<fs::path> archive_entry_path(std::string_view name, TopFolder top_folder)
{
    auto whole = safe_archive_path(name);
    if (!whole || top_folder == TopFolder::Keep)
        return whole;
    size_t separator = 0;
    while (separator < name.size() && !is_separator(name[separator]))
        ++separator;
    if (separator == name.size())
        return fs::path(); // a file beside the top folder
    while (separator < name.size() && is_separator(name[separator]))
        ++separator; // "top//x" is "x" once the top folder goes
    return safe_archive_path(name.substr(separator));
}

bool is_dropped_entirely(std::string_view name, TopFolder top_folder)
{
    if (top_folder == TopFolder::Keep)
        return false;
    size_t at = 0;
    while (at < name.size() && !is_separator(name[at]))
        ++at;
    while (at < name.size() && is_separator(name[at]))
        ++at;
    return at == name.size();
}

std::expected<void, std::string> extract_archive(const fs::path& archive_path, const fs::path& staging,
                                                 const ExtractionOptions& options)
{
    auto opened = open_archive(archive_path, options.texts);
    if (!opened)
        return std::unexpected(opened.error());
    zip_t* archive = opened->archive.get();

    std::vector<char> buffer(COPY_BUFFER_BYTES);
    const ExtractionLimits& limits = options.limits;
    zip_int64_t count = zip_get_num_entries(archive, 0);
    uint64_t total = 0;
    for (zip_int64_t index = 0; index < count; ++index) {
        auto i = static_cast<zip_uint64_t>(index);
        const char* raw_name = zip_get_name(archive, i, 0);
        if (raw_name == nullptr)
            return std::unexpected(options.texts.unreadable + " : " + zip_strerror(archive));
        std::string_view name(raw_name);

        auto place = archive_entry_path(name, options.top_folder);
        if (!place)
            return std::unexpected(options.texts.unsafe_name);
        if (is_dropped_entirely(name, options.top_folder))
            continue;
        // An empty place is the staging folder itself: a folder entry there
        // makes nothing new, a file entry cannot be created and fails below.
        const fs::path destination = place->empty() ? staging : staging / *place;
        std::error_code error;

        if (!name.empty() && is_separator(name.back())) {
            fs::create_directories(destination, error);
            if (error)
                return std::unexpected(path_error_text(destination, error));
            continue;
        }

        Entry entry(zip_fopen_index(archive, i, 0));
        if (!entry)
            return std::unexpected(extraction_error_text(*place, std::string(zip_strerror(archive))));

        const fs::path parent = destination.parent_path();
        fs::create_directories(parent, error);
        if (error)
            return std::unexpected(path_error_text(parent, error));
        auto file = OutputFile::create(destination);
        if (!file)
            return std::unexpected(path_error_text(destination, file.error()));

        auto copied = copy_entry(entry.get(), *file, *place, limits.entry_bytes, buffer);
        if (!copied)
            return std::unexpected(copied.error());
        if (*copied >= limits.entry_bytes)
            return std::unexpected(options.texts.too_large);
        // The reader skips the CRC of an entry whose sizes say 0; the CRC-32
        // of nothing is 0, so any other value is a damaged entry.
        zip_stat_t stat;
        if (*copied == 0 && zip_stat_index(archive, i, 0, &stat) == 0 && (stat.valid & ZIP_STAT_CRC) != 0
            && stat.crc != 0)
            return std::unexpected(extraction_error_text(*place, reader_error_text(ZIP_ER_CRC)));
        total += *copied;
        if (total > limits.total_bytes)
            return std::unexpected(options.texts.too_large);
        if (auto closed = file->close(); !closed)
            return std::unexpected(extraction_error_text(*place, closed.error()));
    }

    for (const fs::path& program : options.programs) {
        const fs::path file = staging / program;
        std::error_code error;
        if (!fs::is_regular_file(fs::symlink_status(file, error)))
            continue;
        if (auto made = make_program_executable(file); !made)
            return std::unexpected(path_error_text(file, made.error()));
    }
    return {};
}

std::expected<void, std::error_code> prepare_staging_folder(const fs::path& staging)
{
    std::error_code error;
    fs::remove_all(staging, error); // a leftover of an interrupted run; what resists shows below
    if (!staging.parent_path().empty())
        fs::create_directories(staging.parent_path(), error);
    error.clear();
    if (!fs::create_directory(staging, error) && !error) {
        // Something stayed: only a real, empty folder may serve.
        fs::file_status status = fs::symlink_status(staging, error);
        if (!error && (!fs::is_directory(status) || !fs::is_empty(staging, error)))
            error = std::make_error_code(std::errc::file_exists);
    }
    if (error)
        return std::unexpected(error);
    return {};
}

std::expected<void, std::error_code> remove_installed_copy(const fs::path& path)
{
    std::error_code error;
    fs::file_status own = fs::symlink_status(path, error);
    if (own.type() == fs::file_type::not_found)
        return {};
    if (error)
        return std::unexpected(error);
    // remove_all removes a link itself, not what it points to.
    fs::remove_all(path, error);
    if (error)
        return std::unexpected(error);
    return {};
}
