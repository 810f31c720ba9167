// A file written piece by piece (a download, an entry coming out of an
// archive), owned by exactly one object.
//
//     auto file = OutputFile::create(path);          // created or truncated
//     if (!file) return path_error_text(path, file.error());
//     if (auto written = file->write(bytes); !written) ...
//     if (auto closed = file->close(); !closed) ...   // the last word on the data
//
// Errors are the system's own codes; callers make the sentence. Dropping an
// open file closes it and ignores the error. One thread at a time.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    OutputFile(OutputFile&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }
    OutputFile& operator=(OutputFile&& other) noexcept;
    ~OutputFile();

    // Creates the file, or empties an existing one, for writing.
    [[nodiscard]] static std::expected<OutputFile, std::error_code> create(const std::filesystem::path& path);
    // The same for a file that only its owner may read or write (from its
    // creation on), refusing a link in its place (platform/private_files.h).
    [[nodiscard]] static std::expected<OutputFile, std::error_code> create_private(
        const std::filesystem::path& path);

    bool is_open() const { return handle_ != -1; }

    // Writes every byte (a short write is continued).
    [[nodiscard]] std::expected<void, std::error_code> write(std::string_view bytes);

    // Closes the file and reports the system's verdict on the data. Closing a
    // closed file does nothing and succeeds.
    [[nodiscard]] std::expected<void, std::error_code> close();

private:
    explicit OutputFile(std::intptr_t handle) noexcept : handle_(handle) {}

    std::intptr_t handle_ = -1;
};
