/*
 * Builds ZIP files through libzip from a list of entries and alters built archives byte by byte,
 * either flipping one byte of a marker or overwriting a header field of every entry. write_zip
 * adds folders, files, stored-only and encrypted entries, and throws std::runtime_error on any
 * libzip failure. zip_bytes writes into a temporary folder and reads the archive back. The
 * patching helpers read the whole file, edit it in memory and write it back.
 */
#include "support/zip_builder.h"

#include "support/temp_folder.h"

#include <stdexcept>
#include <zip.h>

namespace fs = std::filesystem;

void write_zip(const fs::path& path, const std::vector<ZipEntry>& entries)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr)
        throw std::runtime_error("zip_open failed for " + path.string());
    for (const ZipEntry& entry : entries) {
        zip_int64_t index = -1;
        // A trailing slash marks a folder; zip_dir_add is given the name without it, so "docs/"
        // becomes "docs".
        if (!entry.name.empty() && entry.name.back() == '/') {
            index = zip_dir_add(archive, entry.name.substr(0, entry.name.size() - 1).c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            // The data lives in `entries` until zip_close below.
            zip_source_t* source = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
            if (source == nullptr)
                throw std::runtime_error("zip_source_buffer failed");
            // ZIP_FL_OVERWRITE lets a later entry with the same name replace an earlier one
            // instead of failing.
            index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            // When zip_file_add fails, the source is still owned here and must be freed; on
            // success the archive owns it.
            if (index < 0)
                zip_source_free(source);
        }
        if (index < 0)
            throw std::runtime_error("cannot add " + entry.name + ": " + zip_strerror(archive));
        // Compression and encryption are set by index after the entry is added, and they take
        // effect when zip_close writes the archive.
        if (entry.stored)
            zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        if (entry.encrypted &&
            zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index), ZIP_EM_AES_256, "secret") != 0)
            throw std::runtime_error("cannot encrypt " + entry.name + ": " + zip_strerror(archive));
    }
    // On failure the archive is still open, so the error text is copied before zip_discard frees
    // it.
    if (zip_close(archive) != 0) {
        std::string text = zip_strerror(archive);
        zip_discard(archive);
        throw std::runtime_error("zip_close failed: " + text);
    }
}

std::string zip_bytes(const std::vector<ZipEntry>& entries)
{
    TempFolder folder;
    write_zip(folder.path() / "a.zip", entries);
    // The archive is read back under the same name while the temporary folder is still in scope.
    return read_file_text(folder.path() / "a.zip");
}

void damage_file(const fs::path& path, const std::string& marker)
{
    std::string bytes = read_file_text(path);
    size_t at = bytes.find(marker);
    if (at == std::string::npos)
        throw std::runtime_error("marker not found in " + path.string());
    // XOR with 0x20 changes the byte in place; for an ASCII letter this swaps its case. The length
    // therefore stays the same and only the data, and so the CRC check, differs.
    bytes[at] ^= 0x20;
    write_file_text(path, bytes);
}

namespace {

// Writes `value` (little-endian, `width` bytes) at `offset` after every
// local header and every central directory header.
void patch_headers(const fs::path& path, size_t local_offset, size_t central_offset, uint32_t value, int width)
{
    std::string bytes = read_file_text(path);
    auto patch = [&](std::string_view signature, size_t offset) {
        // Each match of the four signature bytes anywhere in the file is treated as a header.
        // Searching again from at + 1 finds every later match.
        for (size_t at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 1)) {
            for (int k = 0; k < width; ++k)
                bytes[at + offset + static_cast<size_t>(k)] = static_cast<char>((value >> (8 * k)) & 0xff);
        }
    };
    patch(std::string_view("PK\x03\x04", 4), local_offset);
    patch(std::string_view("PK\x01\x02", 4), central_offset);
    write_file_text(path, bytes);
}

} // namespace

void set_compression_method(const fs::path& path, uint16_t method)
{
    // The compression method is two bytes, at offset 8 in a local header and offset 10 in a
    // central directory header.
    patch_headers(path, 8, 10, method, 2);
}

void set_crc(const fs::path& path, uint32_t crc)
{
    // The CRC-32 is four bytes, at offset 14 in a local header and offset 16 in a central
    // directory header.
    patch_headers(path, 14, 16, crc, 4);
}
