// ZIP archives made by the tests with libzip, for the extraction tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct ZipEntry {
    std::string name{};    // stored as given; a name ending in "/" is a folder entry
    std::string content{};
    bool stored = false;   // no compression, so the test can damage the bytes
    bool encrypted = false; // AES-256 with the password "secret"
};

void write_zip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries);

// The archive's bytes.
std::string zip_bytes(const std::vector<ZipEntry>& entries);

// Flips one byte of the first occurrence of `marker` in the file: the data of
// a stored entry, whose CRC then no longer matches.
void damage_file(const std::filesystem::path& path, const std::string& marker);

// Writes `method` as the compression method of every entry, in the local
// headers and the central directory alike (e.g. 99, which no reader knows).
void set_compression_method(const std::filesystem::path& path, uint16_t method);

// Writes `crc` as the CRC-32 of every entry, in the local headers and the
// central directory alike.
void set_crc(const std::filesystem::path& path, uint32_t crc);
