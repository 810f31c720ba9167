#include "tools/archive.h"

#include "platform/input_file.h"
#include "platform/mapped_file.h"
#include "platform/os_error.h"
#include "platform/output_file.h"
#include "platform/tool_programs.h"
#include "tools/error_texts.h"

#include <zip.h>
#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <array>
#include <memory>

namespace fs = std::filesystem;

namespace {

// Small enough to stay in the processor's cache between the read, the
// inflater, the CRC and the write.
constexpr size_t COPY_BUFFER_BYTES = 64 * 1024;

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

// One record of the central directory, as far as the direct copy needs it.
struct DirectoryRecord {
    std::string_view name;
    uint16_t flags = 0; // bit 0: encrypted
    uint16_t method = 0;
    uint32_t crc = 0;
    uint64_t compressed_bytes = 0;
    uint64_t bytes = 0;
    uint64_t header_offset = 0; // of the entry's local header
};

uint16_t le16(std::string_view bytes, size_t at)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
}

uint32_t le32(std::string_view bytes, size_t at)
{
    return le16(bytes, at) | static_cast<uint32_t>(le16(bytes, at + 2)) << 16;
}

uint64_t le64(std::string_view bytes, size_t at)
{
    return le32(bytes, at) | static_cast<uint64_t>(le32(bytes, at + 4)) << 32;
}

bool has_signature(std::string_view bytes, uint64_t at, std::string_view signature)
{
    return at <= bytes.size() && bytes.size() - at >= signature.size()
        && bytes.substr(at, signature.size()) == signature;
}

constexpr std::string_view LOCAL_HEADER{"PK\x03\x04", 4};
constexpr std::string_view CENTRAL_HEADER{"PK\x01\x02", 4};
constexpr std::string_view END_RECORD{"PK\x05\x06", 4};
constexpr std::string_view ZIP64_LOCATOR{"PK\x06\x07", 4};
constexpr std::string_view ZIP64_END_RECORD{"PK\x06\x06", 4};
constexpr uint32_t ZIP64_MARK = 0xffffffff;

// Fills the 64-bit values that the record marks as kept in its ZIP64 extra
// field. False when they are not there.
bool read_zip64_extra(std::string_view extra, DirectoryRecord& record)
{
    for (size_t at = 0; extra.size() - at >= 4;) {
        uint16_t id = le16(extra, at);
        size_t length = le16(extra, at + 2);
        at += 4;
        if (extra.size() - at < length)
            return false;
        if (id == 0x0001) {
            std::string_view field = extra.substr(at, length);
            size_t next = 0;
            for (uint64_t* value : {&record.bytes, &record.compressed_bytes, &record.header_offset}) {
                if (*value != ZIP64_MARK)
                    continue;
                if (field.size() - next < 8)
                    return false;
                *value = le64(field, next);
                next += 8;
            }
            return true;
        }
        at += length;
    }
    return false;
}

// The central directory's records in its order, or nothing when it cannot
// be walked plainly (the reader then reads every entry itself).
std::vector<DirectoryRecord> read_central_directory(std::string_view archive)
{
    constexpr size_t END_RECORD_BYTES = 22;
    if (archive.size() < END_RECORD_BYTES)
        return {};
    size_t end = archive.size() - END_RECORD_BYTES;
    size_t lowest = end > 0xffff ? end - 0xffff : 0; // the comment is at most 65,535 bytes
    // The last end record whose comment fits in the file.
    auto is_end_record = [&](size_t at) {
        return has_signature(archive, at, END_RECORD)
            && at + END_RECORD_BYTES + le16(archive, at + 20) <= archive.size();
    };
    while (!is_end_record(end)) {
        if (end == lowest)
            return {};
        --end;
    }
    uint64_t count = le16(archive, end + 10);
    uint64_t directory_bytes = le32(archive, end + 12);
    uint64_t directory_offset = le32(archive, end + 16);
    if (count == 0xffff || directory_bytes == ZIP64_MARK || directory_offset == ZIP64_MARK) {
        if (end < 20 || !has_signature(archive, end - 20, ZIP64_LOCATOR))
            return {};
        uint64_t record = le64(archive, end - 20 + 8);
        if (!has_signature(archive, record, ZIP64_END_RECORD) || archive.size() - record < 56)
            return {};
        count = le64(archive, record + 32);
        directory_bytes = le64(archive, record + 40);
        directory_offset = le64(archive, record + 48);
    }
    if (directory_offset > archive.size() || directory_bytes > archive.size() - directory_offset)
        return {};
    std::string_view directory = archive.substr(directory_offset, directory_bytes);

    constexpr size_t HEADER_BYTES = 46;
    std::vector<DirectoryRecord> records;
    records.reserve(std::min<uint64_t>(count, directory.size() / HEADER_BYTES));
    size_t at = 0;
    for (uint64_t k = 0; k < count; ++k) {
        if (!has_signature(directory, at, CENTRAL_HEADER) || directory.size() - at < HEADER_BYTES)
            return {};
        DirectoryRecord record;
        record.flags = le16(directory, at + 8);
        record.method = le16(directory, at + 10);
        record.crc = le32(directory, at + 16);
        record.compressed_bytes = le32(directory, at + 20);
        record.bytes = le32(directory, at + 24);
        size_t name_bytes = le16(directory, at + 28);
        size_t extra_bytes = le16(directory, at + 30);
        size_t comment_bytes = le16(directory, at + 32);
        record.header_offset = le32(directory, at + 42);
        at += HEADER_BYTES;
        if (directory.size() - at < name_bytes + extra_bytes + comment_bytes)
            return {};
        record.name = directory.substr(at, name_bytes);
        if ((record.bytes == ZIP64_MARK || record.compressed_bytes == ZIP64_MARK || record.header_offset == ZIP64_MARK)
            && !read_zip64_extra(directory.substr(at + name_bytes, extra_bytes), record))
            return {};
        at += name_bytes + extra_bytes + comment_bytes;
        records.push_back(record);
    }
    return records;
}

// An entry the extraction copies itself: stored or deflated, not encrypted,
// and described alike by the reader and by the directory as walked here.
struct DirectEntry {
    uint16_t method = 0;
    uint32_t crc = 0;
    uint64_t bytes = 0;        // once decompressed
    uint64_t offset = 0;       // of its data in the archive
    uint64_t stored_bytes = 0; // its data as stored
};

// Where the entry's data lies, for a copy that spares the reader's own copy
// of every byte; nothing when anything about the entry is unusual, and the
// reader then reads it as it reads everything else.
std::optional<DirectEntry> find_direct_entry(zip_t* archive, zip_uint64_t index,
                                             const std::vector<DirectoryRecord>& directory,
                                             const InputFile& archive_file, uint64_t archive_bytes)
{
    if (index >= directory.size())
        return std::nullopt;
    const DirectoryRecord& record = directory[index];
    const char* raw_name = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
    zip_stat_t stat;
    if (raw_name == nullptr || record.name != raw_name || zip_stat_index(archive, index, 0, &stat) != 0)
        return std::nullopt;
    constexpr zip_uint64_t needed =
        ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
    if ((stat.valid & needed) != needed || stat.encryption_method != ZIP_EM_NONE || (record.flags & 1) != 0
        || stat.comp_method != record.method || stat.comp_size != record.compressed_bytes
        || stat.size != record.bytes || stat.crc != record.crc)
        return std::nullopt;
    bool stored = record.method == ZIP_CM_STORE && record.compressed_bytes == record.bytes;
    bool deflated = record.method == ZIP_CM_DEFLATE && record.compressed_bytes > 0;
    if (!stored && !deflated)
        return std::nullopt;

    constexpr size_t LOCAL_HEADER_BYTES = 30;
    std::array<char, LOCAL_HEADER_BYTES> header{};
    auto got = archive_file.read_at(record.header_offset, header);
    std::string_view fields(header.data(), header.size());
    if (!got || *got != header.size() || !has_signature(fields, 0, LOCAL_HEADER))
        return std::nullopt;
    uint64_t start = record.header_offset + LOCAL_HEADER_BYTES + le16(fields, 26) + le16(fields, 28);
    if (start > archive_bytes || record.compressed_bytes > archive_bytes - start)
        return std::nullopt;
    return DirectEntry{record.method, record.crc, record.bytes, start, record.compressed_bytes};
}

// zlib's inflater of raw deflate data, made once for a whole extraction.
class Inflater {
public:
    Inflater() { ready_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK; }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    ~Inflater()
    {
        if (ready_)
            inflateEnd(&stream_);
    }

    bool ready() const { return ready_; }
    z_stream& stream() { return stream_; }

private:
    z_stream stream_{};
    bool ready_ = false;
};

// What the direct copy made of an entry's data.
struct DirectCopy {
    uint64_t copied = 0;
    bool faulty = false; // damaged, or not what its headers say
};

uint32_t update_crc(uint32_t crc, std::string_view bytes)
{
    auto data = reinterpret_cast<const Bytef*>(bytes.data());
    return static_cast<uint32_t>(crc32(crc, data, static_cast<uInt>(bytes.size())));
}

// Copies a stored entry into its file through the copy buffer, stopping at
// `limit` bytes.
std::expected<DirectCopy, std::string> copy_stored(const DirectEntry& entry, const InputFile& archive_file,
                                                   OutputFile& file, const fs::path& place, uint64_t limit,
                                                   std::vector<char>& buffer)
{
    uint64_t length = std::min<uint64_t>(entry.stored_bytes, limit);
    uint32_t crc = 0;
    for (uint64_t at = 0; at < length;) {
        size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), length - at));
        auto got = archive_file.read_at(entry.offset + at, std::span<char>(buffer.data(), want));
        if (!got || *got != want)
            return DirectCopy{at, true};
        std::string_view piece(buffer.data(), want);
        crc = update_crc(crc, piece);
        if (auto written = file.write(piece); !written)
            return std::unexpected(extraction_error_text(place, written.error()));
        at += want;
    }
    // An entry cut at the limit is refused whatever its CRC.
    return DirectCopy{length, length == entry.stored_bytes && crc != entry.crc};
}

// The copy buffers: what is read from the archive, what goes to the file.
struct CopyBuffers {
    std::vector<char> input = std::vector<char>(COPY_BUFFER_BYTES);
    std::vector<char> output = std::vector<char>(COPY_BUFFER_BYTES);
};

// Inflates a deflated entry straight into the buffer that is written to its
// file, stopping at `limit` bytes.
std::expected<DirectCopy, std::string> copy_deflated(const DirectEntry& entry, const InputFile& archive_file,
                                                     Inflater& inflater, OutputFile& file, const fs::path& place,
                                                     uint64_t limit, CopyBuffers& buffers)
{
    std::vector<char>& buffer = buffers.output;
    z_stream& stream = inflater.stream();
    if (inflateReset(&stream) != Z_OK)
        return DirectCopy{0, true};
    uint64_t next = 0;
    stream.avail_in = 0;
    uint32_t crc = 0;
    uint64_t copied = 0;
    while (copied < limit) {
        if (stream.avail_in == 0 && next < entry.stored_bytes) {
            size_t want = static_cast<size_t>(std::min<uint64_t>(buffers.input.size(), entry.stored_bytes - next));
            auto got = archive_file.read_at(entry.offset + next, std::span<char>(buffers.input.data(), want));
            if (!got || *got != want)
                return DirectCopy{copied, true};
            stream.next_in = reinterpret_cast<const Bytef*>(buffers.input.data());
            stream.avail_in = static_cast<uInt>(want);
            next += want;
        }
        size_t room = static_cast<size_t>(std::min<uint64_t>(buffer.size(), limit - copied));
        stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
        stream.avail_out = static_cast<uInt>(room);
        uInt unread = stream.avail_in;
        // Z_FINISH: an entry that ends within the buffer spares zlib its window copy.
        int result = inflate(&stream, Z_FINISH);
        std::string_view produced(buffer.data(), room - stream.avail_out);
        crc = update_crc(crc, produced);
        if (auto written = file.write(produced); !written)
            return std::unexpected(extraction_error_text(place, written.error()));
        copied += produced.size();
        if (result == Z_STREAM_END)
            return DirectCopy{copied, copied < limit && (crc != entry.crc || copied != entry.bytes)};
        bool stuck = produced.empty() && stream.avail_in == unread; // cut short
        if ((result != Z_OK && result != Z_BUF_ERROR) || stuck)
            return DirectCopy{copied, copied < limit};
    }
    return DirectCopy{copied, false};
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
    const std::vector<DirectoryRecord> directory = read_central_directory(opened->file.bytes());
    // The entries' headers and data are read, not taken from the mapping:
    // touching every page of a large mapping costs more than reading it into
    // a small buffer.
    auto archive_file = InputFile::open(archive_path);
    Inflater inflater;
    CopyBuffers buffers;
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

        std::optional<DirectEntry> direct;
        if (archive_file)
            direct = find_direct_entry(archive, i, directory, *archive_file, opened->file.bytes().size());
        if (direct && direct->method == ZIP_CM_DEFLATE && !inflater.ready())
            direct.reset();
        Entry entry;
        if (!direct) {
            entry.reset(zip_fopen_index(archive, i, 0));
            if (!entry)
                return std::unexpected(extraction_error_text(*place, std::string(zip_strerror(archive))));
        }

        const fs::path parent = destination.parent_path();
        fs::create_directories(parent, error);
        if (error)
            return std::unexpected(path_error_text(parent, error));
        auto file = OutputFile::create(destination);
        if (!file)
            return std::unexpected(path_error_text(destination, file.error()));

        std::expected<uint64_t, std::string> copied;
        if (direct) {
            auto copy = direct->method == ZIP_CM_STORE
                ? copy_stored(*direct, *archive_file, *file, *place, limits.entry_bytes, buffers.output)
                : copy_deflated(*direct, *archive_file, inflater, *file, *place, limits.entry_bytes, buffers);
            if (!copy)
                return std::unexpected(copy.error());
            copied = copy->copied;
            if (copy->faulty) {
                // The reader does the entry over, and names the fault its own way.
                entry.reset(zip_fopen_index(archive, i, 0));
                if (!entry)
                    return std::unexpected(extraction_error_text(*place, std::string(zip_strerror(archive))));
                file = OutputFile::create(destination);
                if (!file)
                    return std::unexpected(path_error_text(destination, file.error()));
            }
        }
        if (entry)
            copied = copy_entry(entry.get(), *file, *place, limits.entry_bytes, buffers.output);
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
