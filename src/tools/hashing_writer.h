// Writing a download to its file and digesting it on a thread of their own,
// so that the thread that receives the bytes (libcurl's) only copies them
// and goes straight back to the network.
//
//     HashingWriter writer(std::move(file), DOWNLOAD_BLOCK_BYTES);
//     for each piece received:
//         if (auto taken = writer.append(piece); !taken) stop with taken.error();
//     auto done = writer.finish();   // file closed: bytes written and their digest, or the first error
//
// Bytes are written and digested in whole blocks (the last one may be
// shorter), in the order they came. A few blocks, allocated once, go round
// between the two threads, so a slow disk holds the receiving thread back
// rather than filling memory. One thread calls append and finish; dropping
// an unfinished writer stops its thread and leaves what was queued
// unwritten.
#pragma once

#include "platform/output_file.h"
#include "tools/sha256.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

struct WrittenFile {
    uint64_t bytes = 0;
    Sha256Digest sha256{};
};

class HashingWriter {
public:
    HashingWriter(OutputFile file, size_t block_bytes);
    HashingWriter(const HashingWriter&) = delete;
    HashingWriter& operator=(const HashingWriter&) = delete;
    ~HashingWriter();

    // Takes a copy of the bytes; every full block goes to the writing
    // thread. Fails with the first write error seen so far, and from then
    // on refuses every call with it (a spent writer with EBADF).
    [[nodiscard]] std::expected<void, std::error_code> append(std::string_view bytes);

    // Bytes handed to the writing thread so far, in whole blocks.
    uint64_t handed() const { return handed_; }

    // Hands over the last block, waits until everything is written and
    // closes the file. The writer is spent afterwards.
    [[nodiscard]] std::expected<WrittenFile, std::error_code> finish();

private:
    void hand_over_current();
    void write_blocks();

    const size_t block_bytes_;
    std::vector<std::string> blocks_;
    std::string* current_ = nullptr; // the receiving thread's block
    uint64_t handed_ = 0;

    // Shared with the writing thread.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string*> free_;
    std::deque<std::string*> full_;
    bool closing_ = false;
    bool abandoned_ = false;
    std::optional<std::error_code> error_;

    // The writing thread's own.
    OutputFile file_;
    Sha256 hash_;
    uint64_t written_ = 0;

    std::thread thread_;
};
