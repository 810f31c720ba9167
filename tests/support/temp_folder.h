// A new empty folder under the system's temporary folder, removed with
// everything in it when the object goes.
#pragma once

#include <filesystem>
#include <string>

class TempFolder {
public:
    TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The whole content of a file, or "<absent>" when it cannot be read.
std::string read_file_text(const std::filesystem::path& file);

// Creates or replaces a file with the given content (no safe write: tests
// use it to set the scene).
void write_file_text(const std::filesystem::path& file, const std::string& text);
