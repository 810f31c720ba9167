// Helpers for tests of the JSON record readers (records/json_reader.h).
#pragma once

#include "records/json_reader.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

// A ByteSource that hands the text over in pieces of at most chunk_bytes, as
// a slow connection would.
ByteSource chunked_source(std::string text, size_t chunk_bytes);

// Whether failure reads "{message} at line {line} column {column}". The
// column may be off by one: which byte counts as read when a reader stops
// is the reader's choice.
testing::AssertionResult is_reading_failure(const std::string& failure, std::string_view message, int line,
                                            int column);
