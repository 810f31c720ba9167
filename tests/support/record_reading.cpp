/*
 * Test helpers for the JSON readers: a byte source that gives a string out in bounded pieces, and
 * a check that a reader's failure text names the expected message, line and column.
 */
#include "support/record_reading.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

ByteSource chunked_source(std::string text, size_t chunk_bytes)
{
    // The text and the read position sit behind shared pointers, so every copy of the returned
    // callable moves the same position forward.
    auto rest = std::make_shared<std::string>(std::move(text));
    auto offset = std::make_shared<size_t>(0);
    return [rest, offset, chunk_bytes](char* buffer, size_t capacity) -> std::expected<size_t, std::string> {
        // Each call gives the smallest of the chunk size, the caller's room and what is left. For
        // example, 10 bytes left, chunk 4 and capacity 8 give 4. Once everything has been handed
        // over, each call gives 0.
        size_t count = std::min({chunk_bytes, capacity, rest->size() - *offset});
        std::memcpy(buffer, rest->data() + *offset, count);
        *offset += count;
        return count;
    };
}

testing::AssertionResult is_reading_failure(const std::string& failure, std::string_view message, int line,
                                            int column)
{
    std::string expected_start = std::string(message) + " at line " + std::to_string(line) + " column ";
    if (!failure.starts_with(expected_start))
        return testing::AssertionFailure() << "got \"" << failure << "\", expected \"" << expected_start << column
                                           << "\"";
    std::string rest = failure.substr(expected_start.size());
    char* end = nullptr;
    // The column must be the whole remainder. With column 11, "12" passes, but "12x" or an empty
    // remainder fails.
    long got_column = std::strtol(rest.c_str(), &end, 10);
    if (rest.empty() || *end != '\0' || std::abs(got_column - column) > 1)
        return testing::AssertionFailure() << "got \"" << failure << "\", expected column " << column << " ± 1";
    return testing::AssertionSuccess();
}
