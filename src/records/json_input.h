// The byte input of the JSON record reader (records/json_reader.cpp), not
// for other callers: it hands bytes to nlohmann's lexer and keeps what the
// failure positions need.
#pragma once

#include "records/json_reader.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace json_detail {

// Bytes pulled from a ByteSource at a time.
inline constexpr size_t stream_chunk_bytes = 64 * 1024;
inline constexpr uint64_t no_offset = std::numeric_limits<uint64_t>::max();

inline bool is_white(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

inline bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// The bytes handed to nlohmann's lexer, one at a time, from a whole buffer or
// from a ByteSource through a fixed-size buffer. Both forms go through this one
// class so that they count, track and fail identically.
//
// Besides handing bytes over, it keeps what failure positions need: the number
// of bytes consumed, the offsets of the last few line feeds (a failure is never
// more than one token behind the last byte read, and a token holds at most one
// line feed) and the offsets of the first significant bytes after the end of
// the last value the reader saw.
class ByteInput {
public:
    explicit ByteInput(std::string_view text) : data_(text.data()), limit_(text.size()) {}

    explicit ByteInput(const ByteSource& source) : source_(&source), buffer_(stream_chunk_bytes)
    {
        data_ = buffer_.data();
    }

    bool at_end() { return pos_ == limit_ && !refill(); }

    char current() const
    {
        char c = data_[pos_];
        // nlohmann's lexer takes a NUL byte for the end of the input and
        // skips a leading byte-order mark. Both are errors in a strict JSON
        // text, so they are handed over as a control character, which no
        // token accepts and which a string refuses with the same message.
        if (c == '\0' || (c == '\xEF' && consumed_ == 0))
            return '\x01';
        return c;
    }

    void advance()
    {
        char c = data_[pos_++];
        if (c == '\n') {
            line_feeds_[line_feed_count_ % line_feeds_.size()] = consumed_;
            ++line_feed_count_;
        }
        track(c, consumed_);
        last_byte_ = c;
        ++consumed_;
    }

    uint64_t consumed() const { return consumed_; }
    bool ended() const { return ended_; }
    bool source_failed() const { return source_failed_; }
    const std::string& source_error() const { return source_error_; }

    // End of a number just read: the lexer reads one byte past a number,
    // unless the input ended there.
    uint64_t number_end() const { return ended_ ? consumed_ : consumed_ - 1; }

    // The byte after a number just read, if there is one.
    std::optional<char> byte_after_number() const
    {
        if (ended_)
            return std::nullopt;
        return last_byte_;
    }

    // Starts looking for the first significant byte after offset end, and
    // for the one after that when the first is a separator.
    void mark_value_end(uint64_t end)
    {
        seek_ = Seek::First;
        first_ = no_offset;
        second_ = no_offset;
        first_byte_ = 0;
        second_byte_ = 0;
        if (end < consumed_)
            track(last_byte_, consumed_ - 1);
    }

    uint64_t first_after_value() const { return first_; }
    uint64_t second_after_value() const { return second_; }
    char first_byte_after_value() const { return first_byte_; }
    char second_byte_after_value() const { return second_byte_; }

    // " at line L column C" for a byte offset at most a token behind the
    // last byte consumed.
    std::string position_text(uint64_t offset) const
    {
        offset = std::min(offset, consumed_);
        uint64_t later = 0;
        uint64_t line_start = 0;
        size_t kept = std::min<uint64_t>(line_feed_count_, line_feeds_.size());
        for (size_t i = 0; i < kept; ++i) {
            uint64_t line_feed = line_feeds_[(line_feed_count_ - 1 - i) % line_feeds_.size()];
            if (line_feed < offset) {
                line_start = line_feed + 1;
                break;
            }
            ++later;
        }
        uint64_t line = line_feed_count_ - later + 1;
        return " at line " + std::to_string(line) + " column " + std::to_string(offset - line_start);
    }

private:
    enum class Seek { Off, First, Second };

    void track(char c, uint64_t offset)
    {
        if (seek_ == Seek::Off || is_white(c))
            return;
        if (seek_ == Seek::First) {
            first_ = offset;
            first_byte_ = c;
            seek_ = (c == ',' || c == ':') ? Seek::Second : Seek::Off;
        } else {
            second_ = offset;
            second_byte_ = c;
            seek_ = Seek::Off;
        }
    }

    bool refill()
    {
        if (ended_ || source_ == nullptr) {
            ended_ = true;
            return false;
        }
        auto got = (*source_)(buffer_.data(), buffer_.size());
        if (!got) {
            source_error_ = std::move(got.error());
            source_failed_ = true;
            ended_ = true;
            return false;
        }
        if (*got == 0) {
            ended_ = true;
            return false;
        }
        pos_ = 0;
        limit_ = std::min(*got, buffer_.size());
        return true;
    }

    const char* data_ = nullptr;
    size_t pos_ = 0;
    size_t limit_ = 0;
    const ByteSource* source_ = nullptr;
    std::vector<char> buffer_;
    std::string source_error_;
    bool source_failed_ = false;
    bool ended_ = false;

    uint64_t consumed_ = 0;
    char last_byte_ = 0;
    std::array<uint64_t, 16> line_feeds_{};
    uint64_t line_feed_count_ = 0;
    Seek seek_ = Seek::First;
    uint64_t first_ = no_offset;
    uint64_t second_ = no_offset;
    char first_byte_ = 0;
    char second_byte_ = 0;
};

// The input iterator that nlohmann's iterator adapter pulls bytes through.
// A default-constructed cursor is the end.
class ByteCursor {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = char;

    ByteCursor() = default;
    explicit ByteCursor(ByteInput& input) : input_(&input) {}

    char operator*() const { return input_->current(); }
    ByteCursor& operator++()
    {
        input_->advance();
        return *this;
    }
    ByteCursor operator++(int)
    {
        ByteCursor before = *this;
        input_->advance();
        return before;
    }
    friend bool operator==(const ByteCursor& a, const ByteCursor& b) { return a.is_end() == b.is_end(); }

private:
    bool is_end() const { return input_ == nullptr || input_->at_end(); }

    ByteInput* input_ = nullptr;
};

} // namespace json_detail
