/*
 * Reads one JSON value into a typed target described by a JsonType table, from a whole buffer or
 * from a ByteSource. Bytes flow from ByteInput through ByteCursor into nlohmann's SAX parser,
 * whose events reach RecordReader. RecordReader routes each value to the container on top of its
 * frame stack (by key, by position or as a new list element) or skips it, and checks fields when a
 * container closes. The first failure becomes a message built from offsets that ByteInput tracked.
 * read_from ranks the outcomes: a broken stream first, then the reader's own failure, then a
 * generic text.
 */
#include "records/json_reader.h"

#include "records/json_input.h"
#include "records/json_texts.h"
#include "records/nearest_float.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <exception>
#include <limits>

namespace {

using namespace json_detail;

// The SAX handler: turns nlohmann's events into the typed values of the
// record tables, and turns the first failure (its own or the parser's) into
// the failure text. The nesting of the text lives in frames_ and in the
// skip bits, on the heap, never on the C stack.
class RecordReader {
public:
    using json = nlohmann::json;

    // The reader keeps a reference to input, so input must outlive it; target is where the
    // top-level value goes, laid out as type describes.
    RecordReader(ByteInput& input, const JsonType& type, void* target)
        : input_(input), root_type_(type), root_(target)
    {
    }

    // Set by fail. A handler that returns false stops nlohmann's parse, so this holds the first
    // failure.
    const std::optional<std::string>& failure() const { return failure_; }

    // Literals and strings end on their last byte, so consumed() is their end offset; numbers need
    // number_end() because the lexer reads one byte further.
    bool null() { return value({.kind = EventKind::Null, .end = input_.consumed()}); }
    bool boolean(bool read)
    {
        return value({.kind = EventKind::Bool, .boolean = read, .end = input_.consumed()});
    }

    // nlohmann's lexer ends a number at a leading 0, so "01" arrives as 0 followed by '1';
    // zero_stands_alone refuses it here as one malformed number.
    bool number_unsigned(json::number_unsigned_t number)
    {
        if (number == 0 && !zero_stands_alone())
            return false;
        return value({.kind = EventKind::Unsigned, .unsigned_value = number, .end = input_.number_end()});
    }

    bool number_integer(json::number_integer_t number)
    {
        // Positive integers come as unsigned; a signed 0 is "-0".
        if (number == 0 && !zero_stands_alone())
            return false;
        return value({.kind = EventKind::Integer, .integer_value = number, .end = input_.number_end()});
    }

    // The raw text is ignored. The double is narrowed later, if the target is F32.
    bool number_float(json::number_float_t number, const json::string_t& /*raw*/)
    {
        return value({.kind = EventKind::Float, .float_value = number, .end = input_.number_end()});
    }

    // Passes a pointer so that read_into can move the text into a Text target instead of copying
    // it.
    bool string(json::string_t& text)
    {
        return value({.kind = EventKind::String, .text = &text, .end = input_.consumed()});
    }
    // The JSON input format never produces binary events.
    bool binary(json::binary_t& /*bytes*/) { return true; }
    bool start_object(size_t /*size*/) { return value({.kind = EventKind::ObjectStart, .end = input_.consumed()}); }
    bool start_array(size_t /*size*/) { return value({.kind = EventKind::ArrayStart, .end = input_.consumed()}); }

    // Clearing just_opened_ tells fail_syntax that a key already followed the "{". finished_event
    // starts the search for the ":" after this key.
    bool key(json::string_t& key_text)
    {
        just_opened_ = false;
        finished_event(input_.consumed());
        // Keys inside a skipped container are neither matched nor checked for duplicates.
        if (skip_depth_ > 0)
            return true;
        Frame& frame = frames_.back();
        // An unknown key leaves pending at -1, so read_value skips its value, containers included.
        frame.pending = -1;
        const auto& fields = frame.type->fields;
        for (size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].key != key_text)
                continue;
            // For example {"a":1,"a":2} fails at the second key, with the offset of its closing
            // quote as consumed() reports it.
            if (frame.seen & (uint64_t{1} << i))
                return fail("duplicate field `" + key_text + "`", input_.consumed());
            frame.seen |= uint64_t{1} << i;
            frame.pending = static_cast<int>(i);
            break;
        }
        return true;
    }

    bool end_object() { return close_container(); }
    bool end_array() { return close_container(); }

    // nlohmann's position is not used; offsets come from ByteInput so that buffer and stream input
    // report the same way.
    bool parse_error(size_t /*position*/, const std::string& token, const nlohmann::detail::exception& error)
    {
        return fail_syntax(classify_syntax_error(error.id, error.what()), token);
    }

private:
    enum class FrameKind { Object, Array, List };

    // One frame per open container that is read into a typed target. Skipped containers get no
    // frame.
    struct Frame {
        FrameKind kind;
        const JsonType* type;
        void* target;
        uint64_t seen = 0; // object form: bit i set once field i was met
        int pending = -1;  // object form: field of the value to come, -1 for an unknown key
        size_t next = 0;   // array form: index of the next field
    };

    // What holds the value being read, as far as failures need to know.
    enum class Holder { Nothing, RecordObject, RecordArray, FullRecordArray, List, SkippedArray, SkippedObject };

    // Returns false so that each handler can return its result directly and end the parse.
    bool fail(std::string message, uint64_t offset)
    {
        failure_ = std::move(message) + input_.position_text(offset);
        return false;
    }

    // A leading zero must be the whole integer part ("01" is malformed).
    bool zero_stands_alone()
    {
        auto next = input_.byte_after_number();
        if (next && is_digit(*next))
            return fail("invalid number", input_.consumed());
        return true;
    }

    // any_event_ separates "first token of the text" from "after a separator". mark_value_end
    // starts the search for the bytes that follow end.
    void finished_event(uint64_t end)
    {
        any_event_ = true;
        input_.mark_value_end(end);
    }

    // just_opened_ is set only after the value was accepted, so a syntax error on the next token
    // knows it stands right after "[" or "{".
    bool value(const Event& event)
    {
        bool opens = event.kind == EventKind::ObjectStart || event.kind == EventKind::ArrayStart;
        if (!read_value(event))
            return false;
        just_opened_ = opens;
        finished_event(event.end);
        return true;
    }

    // Picks the target for this value from the innermost frame, or the root when no frame is open.
    bool read_value(const Event& event)
    {
        bool opens = event.kind == EventKind::ObjectStart || event.kind == EventKind::ArrayStart;
        if (skip_depth_ > 0) {
            if (opens)
                open_skipped(event.kind == EventKind::ArrayStart);
            return true;
        }
        const JsonType* type = &root_type_;
        void* target = root_;
        if (!frames_.empty()) {
            Frame& frame = frames_.back();
            switch (frame.kind) {
            case FrameKind::Object:
                // The value of an unknown key is dropped. If it opens a container, its depth is
                // counted so that its closing bracket is matched.
                if (frame.pending < 0) {
                    if (opens)
                        open_skipped(event.kind == EventKind::ArrayStart);
                    return true;
                }
                type = frame.type->fields[static_cast<size_t>(frame.pending)].type;
                target = frame.type->fields[static_cast<size_t>(frame.pending)].member(frame.target);
                frame.pending = -1;
                break;
            case FrameKind::Array:
                // Every field of an array-form record is already filled. The second byte after the
                // last value is where this extra value starts (the first is the comma).
                if (frame.next == frame.type->fields.size())
                    return fail("trailing characters", after(input_.second_after_value()));
                type = frame.type->fields[frame.next].type;
                target = frame.type->fields[frame.next].member(frame.target);
                ++frame.next;
                break;
            case FrameKind::List:
                type = frame.type->inner;
                // The list grows by one element before the value is known to fit. Nested values
                // reach this element through the List frame.
                target = frame.type->emplace(frame.target);
                break;
            }
        }
        if (!read_into(*type, target, event))
            return false;
        // A scalar root is done at once; a container root is done only when close_container pops
        // its frame.
        if (!opens && frames_.empty())
            root_done_ = true;
        return true;
    }

    // Each Nullable layer either takes null (resetting that layer) or is emplaced and unwrapped.
    // For example, with Nullable of Nullable of u64, null resets the outer layer.
    bool read_into(const JsonType& expected, void* target, const Event& event)
    {
        const JsonType* type = &expected;
        while (type->kind == JsonKind::Nullable) {
            if (event.kind == EventKind::Null) {
                type->reset(target);
                return true;
            }
            target = type->emplace(target);
            type = type->inner;
        }
        switch (type->kind) {
        case JsonKind::Text:
            if (event.kind == EventKind::String) {
                *static_cast<std::string*>(target) = std::move(*event.text);
                return true;
            }
            break;
        case JsonKind::Bool:
            if (event.kind == EventKind::Bool) {
                *static_cast<bool*>(target) = event.boolean;
                return true;
            }
            break;
        case JsonKind::U64:
            if (event.kind == EventKind::Unsigned) {
                *static_cast<uint64_t*>(target) = event.unsigned_value;
                return true;
            }
            // A signed integer event with value 0 can only come from "-0", which a u64 accepts as
            // 0.
            if (event.kind == EventKind::Integer) {
                if (event.integer_value == 0) {
                    *static_cast<uint64_t*>(target) = 0;
                    return true;
                }
                return fail("invalid value: " + found_text(event) + ", expected u64", event.end);
            }
            break;
        case JsonKind::I64:
            if (event.kind == EventKind::Integer) {
                *static_cast<int64_t*>(target) = event.integer_value;
                return true;
            }
            if (event.kind == EventKind::Unsigned) {
                // For example 9223372036854775808 is one above the int64 maximum and fails.
                if (event.unsigned_value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
                    return fail("invalid value: " + found_text(event) + ", expected i64", event.end);
                *static_cast<int64_t*>(target) = static_cast<int64_t>(event.unsigned_value);
                return true;
            }
            break;
        case JsonKind::F32:
            if (event.kind == EventKind::Unsigned || event.kind == EventKind::Integer ||
                event.kind == EventKind::Float) {
                // Every number kind goes through double and then nearest_float, so integers above
                // 2^53 are rounded twice.
                double number = event.kind == EventKind::Unsigned  ? static_cast<double>(event.unsigned_value)
                                : event.kind == EventKind::Integer ? static_cast<double>(event.integer_value)
                                                                   : event.float_value;
                *static_cast<float*>(target) = nearest_float(number);
                return true;
            }
            break;
        case JsonKind::Words:
            if (event.kind == EventKind::String) {
                // The matching word's index is handed to set_word. A string that matches no word
                // fails with the list of accepted words.
                for (size_t i = 0; i < type->words.size(); ++i) {
                    if (type->words[i] == *event.text) {
                        type->set_word(*type, target, i);
                        return true;
                    }
                }
                return fail(unknown_word_text(*event.text, type->words), event.end);
            }
            break;
        case JsonKind::List:
            if (event.kind == EventKind::ArrayStart) {
                frames_.push_back({.kind = FrameKind::List, .type = type, .target = target});
                return true;
            }
            break;
        // A record accepts both an object (fields by key) and an array (fields by position, in
        // table order).
        case JsonKind::Record:
            if (event.kind == EventKind::ObjectStart) {
                frames_.push_back({.kind = FrameKind::Object, .type = type, .target = target});
                return true;
            }
            if (event.kind == EventKind::ArrayStart) {
                frames_.push_back({.kind = FrameKind::Array, .type = type, .target = target});
                return true;
            }
            break;
        // Unreachable after the loop above; it only completes the switch.
        case JsonKind::Nullable:
            break;
        }
        // A container is refused at its opening bracket, before it is read.
        bool opens = event.kind == EventKind::ObjectStart || event.kind == EventKind::ArrayStart;
        // A scalar is refused at its end offset.
        return fail("invalid type: " + found_text(event) + ", expected " + expected_text(*type),
                    opens ? event.end - 1 : event.end);
    }

    // skipped_arrays_ mirrors skip_depth_ one entry per level, so holder() can tell what encloses
    // a failing token inside skipped data.
    void open_skipped(bool is_array)
    {
        ++skip_depth_;
        skipped_arrays_.push_back(is_array);
    }

    bool close_container()
    {
        // The closing bracket was just consumed, so end - 1 is its offset, which is where
        // missing-field and length failures point.
        uint64_t end = input_.consumed();
        if (skip_depth_ > 0) {
            --skip_depth_;
            skipped_arrays_.pop_back();
        } else {
            const Frame& frame = frames_.back();
            const auto& fields = frame.type->fields;
            // Absent fields are settled in table order; defaulted ones keep
            // the value of the record's default construction.
            if (frame.kind == FrameKind::Object) {
                for (size_t i = 0; i < fields.size(); ++i) {
                    if (fields[i].presence == Presence::Required && !(frame.seen & (uint64_t{1} << i)))
                        return fail("missing field `" + std::string(fields[i].key) + "`", end - 1);
                }
            } else if (frame.kind == FrameKind::Array) {
                // Missing trailing elements are allowed only while every remaining field is
                // Defaulted. For example, a three-field struct whose second field is Required,
                // given [1], fails with "invalid length 1, expected struct … with 3 elements".
                for (size_t i = frame.next; i < fields.size(); ++i) {
                    if (fields[i].presence != Presence::Defaulted)
                        return fail("invalid length " + std::to_string(i) + ", expected struct " +
                                        std::string(frame.type->name) + " with " + std::to_string(fields.size()) +
                                        " elements",
                                    end - 1);
                }
            }
            frames_.pop_back();
            // Closing the outermost frame completes the root, so any later token is trailing.
            if (frames_.empty())
                root_done_ = true;
        }
        just_opened_ = false;
        finished_event(end);
        return true;
    }

    // Describes the innermost enclosing container, including skipped ones, for choosing syntax
    // failure texts.
    Holder holder() const
    {
        if (skip_depth_ > 0)
            return skipped_arrays_.back() ? Holder::SkippedArray : Holder::SkippedObject;
        if (frames_.empty())
            return Holder::Nothing;
        const Frame& frame = frames_.back();
        switch (frame.kind) {
        case FrameKind::Object: return Holder::RecordObject;
        case FrameKind::Array:
            return frame.next == frame.type->fields.size() ? Holder::FullRecordArray : Holder::RecordArray;
        case FrameKind::List: return Holder::List;
        }
        return Holder::Nothing;
    }

    // The offset just after the first byte of a token that starts at start
    // (the end of the input when the token is the end).
    uint64_t after(uint64_t start) const
    {
        // no_offset means no significant byte came after the last value, so the position is the
        // end of the input.
        if (start == no_offset)
            return input_.consumed();
        return std::min(start + 1, input_.consumed());
    }

    // The texts of malformed JSON depend on where the parser stood, as a
    // strict JSON reader would see it; nlohmann names the place and the
    // token it met, and the byte offsets come from the input.
    bool fail_syntax(const SyntaxError& error, std::string_view token)
    {
        const uint64_t end = input_.consumed();
        const bool at_end = error.token == SyntaxToken::End;
        const uint64_t first = after(input_.first_after_value());

        // Once the root is complete, any error counts as trailing input, whatever nlohmann
        // expected there.
        if (root_done_)
            return fail("trailing characters", first);

        switch (error.place) {
        case SyntaxPlace::Array:
            return at_end ? fail("EOF while parsing a list", end) : fail("expected `,` or `]`", first);
        case SyntaxPlace::Object:
            return at_end ? fail("EOF while parsing an object", end) : fail("expected `,` or `}`", first);
        case SyntaxPlace::Colon:
            return at_end ? fail("EOF while parsing an object", end) : fail("expected `:`", first);
        case SyntaxPlace::Key: {
            // After "{" the key is the first token; after "," the second.
            const uint64_t start = just_opened_ ? first : after(input_.second_after_value());
            // A malformed key string gets the same string messages as a malformed value, with '"'
            // as its first byte.
            if (error.token == SyntaxToken::Malformed && error.lexer_message.starts_with("invalid string"))
                return fail_malformed(error, token, start, '"');
            // After a comma in a typed object, "}" means a trailing comma. An end of input there
            // is reported as a missing value.
            if (!just_opened_ && holder() == Holder::RecordObject) {
                if (error.token == SyntaxToken::CloseBrace)
                    return fail("trailing comma", start);
                if (at_end)
                    return fail("EOF while parsing a value", end);
            }
            if (at_end)
                return fail("EOF while parsing an object", end);
            return fail("key must be a string", start);
        }
        case SyntaxPlace::Value:
            break;
        }

        // A value was due: first in the text, after "[", after "," or after ":".
        const bool after_separator = any_event_ && !just_opened_;
        const uint64_t start = after_separator ? after(input_.second_after_value()) : first;
        const char start_byte =
            after_separator ? input_.second_byte_after_value() : input_.first_byte_after_value();
        const Holder held_by = holder();
        // A "]" right after a comma in a typed array is a trailing comma. Any value after the
        // comma of a full array-form record is trailing characters.
        if (after_separator) {
            bool typed_array =
                held_by == Holder::List || held_by == Holder::RecordArray || held_by == Holder::FullRecordArray;
            if (typed_array && error.token == SyntaxToken::CloseBracket)
                return fail("trailing comma", start);
            if (held_by == Holder::FullRecordArray)
                return fail("trailing characters", start);
        }
        if (at_end) {
            // An end of input right after "[" reads as an unfinished list; anywhere else, as a
            // missing value.
            bool in_new_array = just_opened_ && (held_by == Holder::List || held_by == Holder::RecordArray ||
                                                 held_by == Holder::SkippedArray);
            return fail(in_new_array ? "EOF while parsing a list" : "EOF while parsing a value", end);
        }
        if (error.token == SyntaxToken::Malformed)
            return fail_malformed(error, token, start, start_byte);
        return fail("expected value", start);
    }

    // A token that nlohmann's lexer could not read, where a value or key starts.
    // token is what the lexer read of it (for a literal, possibly more);
    // start_byte is its first byte.
    bool fail_malformed(const SyntaxError& error, std::string_view token, uint64_t start, char start_byte)
    {
        // Maps nlohmann's lexer messages, by prefix, to the texts a strict reader gives. Most
        // point at the consumed end, where the lexer stopped.
        const uint64_t end = input_.consumed();
        const bool ended = input_.ended();
        std::string_view message = error.lexer_message;
        // Checked first, since an overflowing number would otherwise fall under the number branch
        // below.
        if (error.number_overflow)
            return fail("number out of range", end);
        if (message.starts_with("invalid string: missing closing quote"))
            return fail("EOF while parsing a string", end);
        if (message.starts_with("invalid string: ill-formed UTF-8"))
            return fail("invalid unicode code point", end);
        if (message.starts_with("invalid string: control character"))
            return fail("control character (\\u0000-\\u001F) found while parsing a string", end);
        if (message.starts_with("invalid string: surrogate U+DC00"))
            return fail("lone leading surrogate in hex escape", end);
        if (message.starts_with("invalid string: surrogate U+D800")) {
            if (ended)
                return fail("EOF while parsing a string", end);
            // Either the low half is not a low surrogate, or no \u follows.
            auto is_hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
            bool second_escape_read = token.size() >= 6 && token.substr(token.size() - 6, 2) == "\\u" &&
                                      std::all_of(token.end() - 4, token.end(), is_hex);
            return fail(second_escape_read ? "lone leading surrogate in hex escape" : "unexpected end of hex escape",
                        end);
        }
        // The more specific string messages are tested above, so this prefix only catches what
        // remains.
        if (message.starts_with("invalid string")) // a bad escape or \u without four hex digits
            return fail(ended ? "EOF while parsing a string" : "invalid escape", end);
        if (message.starts_with("invalid number")) {
            // A number cut off by the end of input, for example "1." at the end, is an unfinished
            // value; a lone "-" stays an invalid number.
            if (ended && token != "-")
                return fail("EOF while parsing a value", end);
            return fail("invalid number", end);
        }
        // "invalid literal": a misspelt true, false or null, or a byte that
        // starts no JSON value.
        if (start_byte == 't' || start_byte == 'f' || start_byte == 'n')
            return fail(ended ? "EOF while parsing a value" : "expected ident", end);
        return fail("expected value", start);
    }

    ByteInput& input_;
    const JsonType& root_type_;
    void* root_;
    std::vector<Frame> frames_;
    // Depth of nested containers being skipped; while above zero, events are only counted, never
    // stored.
    size_t skip_depth_ = 0;
    std::vector<bool> skipped_arrays_;
    // Set once the top-level value is complete; it makes later syntax errors read as trailing
    // characters.
    bool root_done_ = false;
    // True right after a container opened, until the next key, value or close.
    bool just_opened_ = false;
    bool any_event_ = false;
    std::optional<std::string> failure_;
};

std::expected<void, std::string> read_from(ByteInput& input, const JsonType& type, void* target)
{
    try {
        RecordReader reader(input, type, target);
        // strict set to true makes nlohmann refuse input left after the value; false turns comment
        // support off.
        bool read = nlohmann::json::sax_parse(ByteCursor(input), ByteCursor(), &reader,
                                              nlohmann::json::input_format_t::json, true, false);
        // A broken stream is the cause of whatever the parser made of its end.
        if (input.source_failed())
            return std::unexpected(input.source_error());
        if (reader.failure())
            return std::unexpected(*reader.failure());
        // The parse failed but no handler recorded a reason, so the position is the end of what
        // was consumed.
        if (!read)
            return std::unexpected("invalid JSON" + input.position_text(input.consumed()));
        return {};
    } catch (const std::exception& error) {
        if (input.source_failed())
            return std::unexpected(input.source_error());
        return std::unexpected(std::string(error.what()));
    }
}

} // namespace

// The whole text is in memory, so ByteInput never refills and ends at the text's size.
std::expected<void, std::string> read_json_value(std::string_view text, const JsonType& type, void* target)
{
    ByteInput input(text);
    return read_from(input, type, target);
}

// Bytes are pulled from source 64 KiB at a time; a source error is returned as its own text.
std::expected<void, std::string> read_json_value(const ByteSource& source, const JsonType& type, void* target)
{
    ByteInput input(source);
    return read_from(input, type, target);
}

