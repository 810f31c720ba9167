// ZIP archives made by the tests with libzip, for the extraction tests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct ZipEntry {
    std::string name{};    // stored as given; a name ending in "/" is a folder entry
    std::string content{};
    bool stored = false;   // no compression, so the test can damage the bytes
};

void write_zip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries);

// The archive's bytes.
std::string zip_bytes(const std::vector<ZipEntry>& entries);

// Flips one byte of the first occurrence of `marker` in the file: the data of
// a stored entry, whose CRC then no longer matches.
void damage_file(const std::filesystem::path& path, const std::string& marker);
