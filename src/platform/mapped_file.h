// A file mapped into memory for reading, so that a reader that jumps about
// (the ZIP directory, then each entry) costs no system call per small read.
//
//     auto mapped = MappedFile::open(archive);
//     if (!mapped) return os_error_text(mapped.error());
//     std::string_view bytes = mapped->bytes();   // valid while `mapped` lives
//
// Owned by exactly one object; one thread at a time. The file must not be
// shortened while it is mapped.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

class MappedFile {
public:
    MappedFile() = default;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    MappedFile(MappedFile&& other) noexcept : data_(other.data_), size_(other.size_)
    {
        other.data_ = nullptr;
        other.size_ = 0;
    }
    MappedFile& operator=(MappedFile&& other) noexcept;
    ~MappedFile();

    // Maps the whole of a regular file read-only. An empty file gives an
    // empty view; a folder or other special file is refused.
    [[nodiscard]] static std::expected<MappedFile, std::error_code> open(const std::filesystem::path& path);

    std::string_view bytes() const { return {static_cast<const char*>(data_), size_}; }

private:
    MappedFile(void* data, size_t size) noexcept : data_(data), size_(size) {}
    void release() noexcept;

    void* data_ = nullptr;
    size_t size_ = 0;
};
