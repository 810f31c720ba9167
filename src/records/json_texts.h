// The texts of the JSON record reader's failures (records/json_reader.cpp),
// not for other callers: how found values and expected types are described,
// and what nlohmann's syntax errors say.
#pragma once

#include "records/json_reader.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace json_detail {

enum class EventKind { Null, Bool, Unsigned, Integer, Float, String, ObjectStart, ArrayStart };

// One value event from the parser, with the offset where its token ends.
struct Event {
    EventKind kind = EventKind::Null;
    bool boolean = false;
    uint64_t unsigned_value = 0;
    int64_t integer_value = 0;
    double float_value = 0;
    std::string* text = nullptr;
    uint64_t end = 0;
};

// {found} of a failure: how the value met in the text is described
// ("integer `5`", "string \"a\"", "map"...).
std::string found_text(const Event& event);

// {what} of a failure: how the expected type names itself ("a string",
// "u64", "struct Asset"...).
std::string expected_text(const JsonType& type);

// A word outside an enumeration's list.
std::string unknown_word_text(std::string_view word, std::span<const std::string_view> words);

// Shortest text that reads back to the same double, laid out as Rust's ryu
// crate does (the form users of JSON tools know): 1.0, 1000.0, 1e16, 1.5e-7.
std::string float_text(double value);

// A string as it is shown inside a failure: quoted, with quotes,
// backslashes and control characters escaped.
std::string quoted_text(std::string_view text);

// Where nlohmann's parser was when it met malformed text, and what it met.
enum class SyntaxPlace { Value, Array, Object, Key, Colon };
enum class SyntaxToken { End, CloseBracket, CloseBrace, OtherToken, Malformed };

struct SyntaxError {
    SyntaxPlace place = SyntaxPlace::Value;
    SyntaxToken token = SyntaxToken::OtherToken;
    std::string_view lexer_message; // for Malformed; points into the error's text
    bool number_overflow = false;   // a number beyond the double range
};

// Reads nlohmann's exception id and text (what()); the text must outlive the result.
SyntaxError classify_syntax_error(int id, std::string_view what);

} // namespace json_detail
