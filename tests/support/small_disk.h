// A small disk of the test's own (a tmpfs mounted on a folder), which the
// test fills up to the last byte and frees again, to see how the program
// behaves on a full disk without filling a real one. Mounting needs root
// with the right to mount; tests skip without it.
//
//   auto disk = SmallDisk::mount(folder.path() / "disque", 1 << 20);
//   if (!disk) GTEST_SKIP() << disk.error();
//   disk->fill();      // no byte left
//   disk->release();   // the space back
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

class SmallDisk {
public:
    [[nodiscard]] static std::expected<SmallDisk, std::string> mount(const std::filesystem::path& folder,
                                                                     uint64_t size_bytes);

    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    SmallDisk(SmallDisk&& other) noexcept;
    SmallDisk& operator=(SmallDisk&&) = delete;
    // Unmounts (lazily, should a file still be open).
    ~SmallDisk();

    // Writes a filler file until the disk refuses one more byte.
    void fill();
    // Removes the filler file.
    void release();

private:
    SmallDisk() = default;

    std::filesystem::path folder_;
};
