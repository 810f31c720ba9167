/*
 * Moves received bytes into a file and a SHA-256 digest through a fixed ring of four blocks shared
 * by the caller's thread and one writing thread. append fills the current block and trades each
 * full block for a free one, waiting when none is free; write_blocks takes full blocks in order,
 * then writes, digests and frees them. One mutex and one condition variable guard the free and
 * full queues, the closing and abandoned flags and the first write error. finish or the destructor
 * ends the writing thread.
 */
#include "tools/hashing_writer.h"

#include <algorithm>

namespace {

// Enough for the receiving thread to fill one block while the writing
// thread writes another and a third waits, without holding much memory.
constexpr size_t BLOCKS_IN_FLIGHT = 4;

} // namespace

HashingWriter::HashingWriter(OutputFile file, size_t block_bytes)
    : block_bytes_(block_bytes), blocks_(BLOCKS_IN_FLIGHT), file_(std::move(file))
{
    // The vector never grows, so the block pointers kept in the queues stay valid.
    for (std::string& block : blocks_) {
        block.reserve(block_bytes_);
        free_.push_back(&block);
    }
    current_ = free_.front();
    free_.pop_front();
    // Started last, once every member the thread reads is ready.
    thread_ = std::thread([this] { write_blocks(); });
}

HashingWriter::~HashingWriter()
{
    if (thread_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
            // abandoned makes write_blocks return at once, leaving queued blocks unwritten.
            abandoned_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
}

std::expected<void, std::error_code> HashingWriter::append(std::string_view bytes)
{
    // No block in hand: a failed append gave it away, or the writer is spent.
    if (current_ == nullptr) {
        std::lock_guard lock(mutex_);
        return std::unexpected(error_.value_or(std::make_error_code(std::errc::bad_file_descriptor)));
    }
    while (!bytes.empty()) {
        // With 256 KiB blocks, 200 KiB already held and a 100 KiB piece, 56 KiB complete the block
        // and 44 KiB start the next one.
        const size_t taken = std::min(block_bytes_ - current_->size(), bytes.size());
        current_->append(bytes.substr(0, taken));
        bytes.remove_prefix(taken);
        if (current_->size() == block_bytes_) {
            hand_over_current();
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !free_.empty() || error_; });
            // current_ stays null here, so every later append returns error_.
            if (error_)
                return std::unexpected(*error_);
            current_ = free_.front();
            free_.pop_front();
        }
    }
    return {};
}

void HashingWriter::hand_over_current()
{
    // Only the caller's thread touches handed_, so handed() reads it without the lock.
    handed_ += current_->size();
    {
        std::lock_guard lock(mutex_);
        full_.push_back(current_);
    }
    current_ = nullptr;
    changed_.notify_all();
}

std::expected<WrittenFile, std::error_code> HashingWriter::finish()
{
    if (current_ != nullptr && !current_->empty())
        hand_over_current();
    current_ = nullptr;
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    // Waits until the writing thread has drained full_; after the join, error_ and written_ are
    // read without the lock.
    thread_.join();
    if (error_)
        return std::unexpected(*error_);
    if (auto closed = file_.close(); !closed)
        return std::unexpected(closed.error());
    return WrittenFile{written_, hash_.finish()};
}

void HashingWriter::write_blocks()
{
    for (;;) {
        std::string* block = nullptr;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !full_.empty() || closing_; });
            // When closing, the thread still empties full_ first; abandoned or an error ends it
            // with blocks left.
            if (full_.empty() || abandoned_ || error_)
                return;
            block = full_.front();
            full_.pop_front();
        }
        std::optional<std::error_code> failed;
        // Written outside the lock, so the caller can keep filling its block meanwhile.
        if (auto wrote = file_.write(*block); !wrote)
            failed = wrote.error();
        else {
            hash_.update(*block);
            written_ += block->size();
        }
        block->clear();
        {
            std::lock_guard lock(mutex_);
            free_.push_back(block);
            if (failed)
                error_ = failed;
        }
        changed_.notify_all();
    }
}
