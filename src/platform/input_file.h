// A file read at chosen offsets (an extracted WAV track), owned by exactly
// one object.
//
//     auto file = InputFile::open(path);
//     if (!file) return path_error_text(path, file.error());
//     auto size = file->size();
//     auto got = file->read_at(offset, buffer);     // fewer bytes only at the end
//
// Reads do not move a shared position, so one open file may be read by
// several readers in turn. Errors are the system's own codes; callers make
// the sentence. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <system_error>

class InputFile {
public:
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    InputFile(InputFile&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }
    InputFile& operator=(InputFile&& other) noexcept;
    ~InputFile();

    // Opens an existing file for reading.
    [[nodiscard]] static std::expected<InputFile, std::error_code> open(const std::filesystem::path& path);

    bool is_open() const { return handle_ != -1; }

    // The file's size in bytes, from its metadata.
    [[nodiscard]] std::expected<uint64_t, std::error_code> size() const;

    // Fills `buffer` from `offset` on; fewer bytes than asked only when the
    // file ends first. Returns the number of bytes read.
    [[nodiscard]] std::expected<size_t, std::error_code> read_at(uint64_t offset, std::span<char> buffer) const;

private:
    explicit InputFile(std::intptr_t handle) noexcept : handle_(handle) {}

    std::intptr_t handle_ = -1;
};
