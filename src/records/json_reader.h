// The strict reader behind every JSON record that the program reads from
// outside text: GitHub's release answers, whisper-cli's result, the update
// manifest, the session file and the settings.
//
// A record is described once, by a table of its fields, and read with that
// table from a complete buffer or from a byte stream as it arrives:
//
//     const JsonRecordType<Asset> asset_type{"Asset", {
//         json_field<&Asset::name>("name", json_text, Presence::Required),
//         json_field<&Asset::size>("size", json_u64, Presence::Defaulted),
//     }};
//     std::expected<Asset, std::string> asset = read_json(body, asset_type);
//
// Reading rules, the same for every record:
// - a record is a JSON object (keys matched byte for byte, in any order) or a
//   JSON array holding the fields' values in table order;
// - a known key given twice fails at its second occurrence, whatever its
//   values; an absent field fails or keeps its default (see Presence);
// - the values of unknown keys are checked for well-formedness, at any
//   depth, and dropped without being built;
// - after the value only white space (space, tab, line feed, carriage
//   return) may follow.
//
// A failure is one English text: the message, then " at line L column C",
// C counting the bytes of line L read when the reader stopped (for example
// "missing field `name` at line 1 column 14"). A failure of the byte stream
// itself is the stream's own text, without a position. Callers put their
// French sentence in front of the text.
//
// Reading is a pure function of the input: any thread, no shared state. The
// stream form keeps only a small buffer, never the whole text, and neither
// form uses the C stack for nesting, so hostile nesting cannot overflow it.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A byte stream read as it arrives (the body of an HTTP response, a file):
// fills at most capacity bytes of buffer and returns how many it wrote,
// 0 at the end of the stream, or the stream's own error text.
using ByteSource = std::function<std::expected<size_t, std::string>(char* buffer, size_t capacity)>;

enum class JsonKind { Text, Bool, U64, I64, F32, Words, Nullable, List, Record };

// Whether a record field may be absent from its JSON text. An absent field
// keeps the value that the record's default construction gave it.
enum class Presence {
    Required,    // never absent: "missing field `key`", or "invalid length" in the array form
    Defaulted,   // may be absent from the object and from the end of the array
    OptionalKey, // may be absent from the object, but the array form needs it (an optional value)
};

struct JsonType;

// One row of a record's field table. Made by json_field, never by hand.
struct JsonField {
    std::string_view key;
    const JsonType* type = nullptr;
    Presence presence = Presence::Required;
    void* (*member)(void* record) = nullptr; // the field's address inside a record
};

// How a JSON value is read into a C++ value. The typed wrappers below build
// these; the reader works on them without knowing the C++ types.
struct JsonType {
    constexpr explicit JsonType(JsonKind kind) : kind(kind) {}

    JsonKind kind;
    std::string_view name;                  // record name ("Asset", shown "struct Asset")
    const JsonType* inner = nullptr;        // list element, or content of a nullable value
    void* (*emplace)(void* target) = nullptr; // list: appends an element; nullable: engages it
    void (*reset)(void* target) = nullptr;    // nullable: makes it none
    std::span<const JsonField> fields;      // record
    std::span<const std::string_view> words; // stored words of an enumeration
    void (*set_word)(const JsonType& self, void* target, size_t index) = nullptr;
};

// A JsonType that reads into a T; it lets json_field check the member's type.
template <typename T>
struct JsonTypeOf : JsonType {
    constexpr explicit JsonTypeOf(JsonKind kind) : JsonType(kind) {}
};

// Scalar types. {what} in failures: "a string", "a boolean", "u64", "i64", "f32".
inline constexpr JsonTypeOf<std::string> json_text{JsonKind::Text};
inline constexpr JsonTypeOf<bool> json_bool{JsonKind::Bool};
inline constexpr JsonTypeOf<uint64_t> json_u64{JsonKind::U64};
inline constexpr JsonTypeOf<int64_t> json_i64{JsonKind::I64};
inline constexpr JsonTypeOf<float> json_f32{JsonKind::F32}; // any JSON number, rounded to float

// null gives none; any other value is read as T.
template <typename T>
struct JsonNullableType : JsonTypeOf<std::optional<T>> {
    constexpr explicit JsonNullableType(const JsonTypeOf<T>& content) : JsonTypeOf<std::optional<T>>(JsonKind::Nullable)
    {
        this->inner = &content;
        this->emplace = [](void* target) -> void* { return &static_cast<std::optional<T>*>(target)->emplace(); };
        this->reset = [](void* target) { static_cast<std::optional<T>*>(target)->reset(); };
    }
};

inline constexpr JsonNullableType<std::string> json_optional_text{json_text};

// A JSON array, each element read as T, in the text's order ("a sequence").
template <typename T>
struct JsonListType : JsonTypeOf<std::vector<T>> {
    constexpr explicit JsonListType(const JsonTypeOf<T>& element) : JsonTypeOf<std::vector<T>>(JsonKind::List)
    {
        this->inner = &element;
        this->emplace = [](void* target) -> void* { return &static_cast<std::vector<T>*>(target)->emplace_back(); };
    }
};

inline constexpr JsonListType<std::string> json_text_list{json_text};

// An enumeration stored as one of a few JSON strings. It names itself
// "variant identifier" in failures; an unknown word fails with
// "unknown variant `word`, expected ...".
template <typename E>
class JsonWordsType : public JsonTypeOf<E> {
public:
    JsonWordsType(std::initializer_list<std::pair<std::string_view, E>> table) : JsonTypeOf<E>(JsonKind::Words)
    {
        for (const auto& [word, value] : table) {
            words_.push_back(word);
            values_.push_back(value);
        }
        this->words = words_;
        this->set_word = [](const JsonType& self, void* target, size_t index) {
            *static_cast<E*>(target) = static_cast<const JsonWordsType&>(self).values_[index];
        };
    }
    JsonWordsType(const JsonWordsType&) = delete;
    JsonWordsType& operator=(const JsonWordsType&) = delete;

private:
    std::vector<std::string_view> words_;
    std::vector<E> values_;
};

// A field of record R, typed so that a table cannot mix records.
template <typename R>
struct JsonFieldOf {
    JsonField field;
};

template <typename M>
struct JsonMemberTraits;

template <typename R, typename T>
struct JsonMemberTraits<T R::*> {
    using Record = R;
    using Value = T;
};

// A field table row: the JSON key, the member it fills and the member's JSON type.
template <auto Member>
JsonFieldOf<typename JsonMemberTraits<decltype(Member)>::Record> json_field(
    std::string_view key, const JsonTypeOf<typename JsonMemberTraits<decltype(Member)>::Value>& type, Presence presence)
{
    using Record = typename JsonMemberTraits<decltype(Member)>::Record;
    auto member = [](void* record) -> void* { return &(static_cast<Record*>(record)->*Member); };
    return {JsonField{key, &type, presence, member}};
}

// A record read from a JSON object or array ("struct {name}" in failures).
// At most 64 fields. The type must outlive every read that uses it; records
// keep their tables in file-scope constants.
template <typename R>
class JsonRecordType : public JsonTypeOf<R> {
public:
    JsonRecordType(std::string_view name, std::initializer_list<JsonFieldOf<R>> fields)
        : JsonTypeOf<R>(JsonKind::Record)
    {
        assert(fields.size() <= 64);
        for (const auto& row : fields)
            fields_.push_back(row.field);
        this->name = name;
        this->fields = fields_;
    }
    JsonRecordType(const JsonRecordType&) = delete;
    JsonRecordType& operator=(const JsonRecordType&) = delete;

private:
    std::vector<JsonField> fields_;
};

// The untyped reads behind read_json: target points to a default-constructed
// value of the C++ type that type describes. On failure target is left
// partly filled and must be dropped.
[[nodiscard]] std::expected<void, std::string> read_json_value(std::string_view text, const JsonType& type,
                                                               void* target);
[[nodiscard]] std::expected<void, std::string> read_json_value(const ByteSource& source, const JsonType& type,
                                                               void* target);

// Reads one value of the given type from the whole text, then requires that
// only white space follows.
template <typename T>
[[nodiscard]] std::expected<T, std::string> read_json(std::string_view text, const JsonTypeOf<T>& type)
{
    T value{};
    auto read = read_json_value(text, type, &value);
    if (!read)
        return std::unexpected(std::move(read.error()));
    return value;
}

// The same from a byte stream, read to its end; the results and failure
// texts are those of the buffer form, apart from failures of the stream.
template <typename T>
[[nodiscard]] std::expected<T, std::string> read_json(const ByteSource& source, const JsonTypeOf<T>& type)
{
    T value{};
    auto read = read_json_value(source, type, &value);
    if (!read)
        return std::unexpected(std::move(read.error()));
    return value;
}
