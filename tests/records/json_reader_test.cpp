/*
 * Tests a JSON reader that fills C++ structs from field tables, where each field is required or
 * defaulted, and a record may be written either as an object keyed by field name or as an array in
 * table order. Every input is read both whole and from a byte source fed in 1- and 3-byte pieces,
 * and all three results must match exactly, errors included. The tests check the values read, the
 * error text and the line and column of each failure, how deep nesting is skipped, and how a
 * failing source is reported.
 */
#include "records/json_reader.h"

#include "support/record_reading.h"

#include <gtest/gtest.h>

#include <limits>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Read through colour_type from lower-case words only; "Red" is refused as an unknown variant.
enum class Colour { Red, Green, Blue };

// In array form "from" comes first: [7] gives from 7 and an empty label.
struct Inner {
    int64_t from = 0;
    std::string label;

    bool operator==(const Inner&) const = default;
};

// One field of every kind the reader offers.
struct Probe {
    std::string text;
    bool flag = false;
    uint64_t count = 0;
    int64_t delta = 0;
    float scale = 1.0f;
    Colour colour = Colour::Red;
    std::optional<std::string> note;
    std::vector<Inner> items;

    bool operator==(const Probe&) const = default;
};

// Words are matched exactly; a number in this position is refused as not being a variant
// identifier.
const JsonWordsType<Colour> colour_type{{"red", Colour::Red}, {"green", Colour::Green}, {"blue", Colour::Blue}};

// "from" is required, so {} in items fails with missing field `from`, while a missing label stays
// empty.
const JsonRecordType<Inner> inner_type{
    "Inner",
    {
        json_field<&Inner::from>("from", json_i64, Presence::Required),
        json_field<&Inner::label>("label", json_text, Presence::Defaulted),
    }};

const JsonListType<Inner> inner_list_type{inner_type};

// The field order fixes the array positions: text, flag, count, delta, scale, colour, note, items.
// An array may stop after any position once the required text is given, but [] fails with
// "expected struct Probe with 8 elements".
const JsonRecordType<Probe> probe_type{
    "Probe",
    {
        json_field<&Probe::text>("text", json_text, Presence::Required),
        json_field<&Probe::flag>("flag", json_bool, Presence::Defaulted),
        json_field<&Probe::count>("count", json_u64, Presence::Defaulted),
        json_field<&Probe::delta>("delta", json_i64, Presence::Defaulted),
        json_field<&Probe::scale>("scale", json_f32, Presence::Defaulted),
        json_field<&Probe::colour>("colour", colour_type, Presence::Defaulted),
        json_field<&Probe::note>("note", json_optional_text, Presence::Defaulted),
        json_field<&Probe::items>("items", inner_list_type, Presence::Defaulted),
    }};

// Reads text whole, and as a stream in pieces of 1 and 3 bytes; the three
// must agree to the byte.
std::expected<Probe, std::string> read_probe_every_way(const std::string& text)
{
    auto whole = read_json(text, probe_type);
    // Pieces of 1 and 3 bytes split escapes, numbers and multi-byte UTF-8 characters across reads,
    // which a whole-text read never does.
    for (size_t chunk : {size_t{1}, size_t{3}}) {
        auto streamed = read_json(chunked_source(text, chunk), probe_type);
        EXPECT_EQ(streamed.has_value(), whole.has_value()) << text;
        if (streamed && whole) {
            EXPECT_EQ(*streamed, *whole) << text;
        }
        // When both ways fail, the streamed error must equal the whole one, place included.
        if (!streamed && !whole) {
            EXPECT_EQ(streamed.error(), whole.error()) << text << " (pieces of " << chunk << ")";
        }
    }
    return whole;
}

// text is set because it is the only required field; every other member keeps its initialiser
// unless change sets it.
Probe probe_with(auto change)
{
    Probe probe;
    probe.text = "a";
    change(probe);
    return probe;
}

TEST(JsonReader, ReadsTheObjectAndArrayFormsOfEveryFieldKind)
{
    struct Case {
        std::string input;
        Probe expected;
    };
    // In array form, note's null gives nullopt and the integer 2 fills the float scale with 2.0f.
    const Case cases[] = {
        {R"({"text":"a"})", probe_with([](Probe&) {})},
        {R"({"items":[{"from":-5,"label":" x "},[7]],"note":"n","colour":"blue","scale":1.25,"delta":-3,)"
         R"("count":18446744073709551615,"flag":true,"text":"a"})",
         probe_with([](Probe& p) {
             p.items = {{-5, " x "}, {7, ""}};
             p.note = "n";
             p.colour = Colour::Blue;
             p.scale = 1.25f;
             p.delta = -3;
             p.count = 18446744073709551615u;
             p.flag = true;
         })},
        {R"(["a", false, 0, -9223372036854775808, 2, "green", null, [[1, "b"]]])", probe_with([](Probe& p) {
             p.delta = INT64_MIN;
             p.scale = 2.0f;
             p.colour = Colour::Green;
             p.items = {{1, "b"}};
         })},
        {R"(["a"])", probe_with([](Probe&) {})},
        {R"({"text":"a","note":null})", probe_with([](Probe&) {})},
        {R"({"t\u0065xt":"\u00e9\ud83d\ude00\n"})", probe_with([](Probe& p) { p.text = "é😀\n"; })},
        {R"({"delta":9223372036854775807,"text":"a","count":-0})",
         probe_with([](Probe& p) { p.delta = INT64_MAX; })},
        // Unknown keys: any value, any depth, repeated.
        {R"({"x":null,"x":[1,{"y":[true,false,"s",-1.5e3]}],"Text":{},"text":"a","z":{"a":{"b":[]}}})",
         probe_with([](Probe&) {})},
        {" \t\r\n{\"text\":\"a\"} \t\r\n", probe_with([](Probe&) {})},
        // Beyond the float range the nearest float is an infinity.
        {R"({"text":"a","scale":1e300})",
         probe_with([](Probe& p) { p.scale = std::numeric_limits<float>::infinity(); })},
        {R"({"text":"a","scale":-1e300})",
         probe_with([](Probe& p) { p.scale = -std::numeric_limits<float>::infinity(); })},
    };
    for (const Case& c : cases) {
        auto read = read_probe_every_way(c.input);
        ASSERT_TRUE(read) << c.input << " : " << read.error();
        EXPECT_EQ(*read, c.expected) << c.input;
    }
}

// line and column give the place the reader reports. At end of input the column is the count of
// characters read: "" gives 1, 0 and "[" gives 1, 1.
struct FailureCase {
    std::string input;
    const char* message;
    int line;
    int column;
};

// Each case runs through read_probe_every_way, so the streamed reads must report the same message
// and place as well.
void expect_failures(const std::vector<FailureCase>& cases)
{
    for (const FailureCase& c : cases) {
        auto read = read_probe_every_way(c.input);
        ASSERT_FALSE(read) << c.input;
        EXPECT_TRUE(is_reading_failure(read.error(), c.message, c.line, c.column)) << c.input;
    }
}

TEST(JsonReader, RefusesMalformedJsonWithItsPlace)
{
    // A byte-order mark is refused as an unexpected value at 1, 1. In array form a comma after the
    // last field is refused at once: a ']' next gives "trailing comma", anything else, or the end
    // of input, gives "trailing characters".
    expect_failures({
        {"", "EOF while parsing a value", 1, 0},
        {" \n ", "EOF while parsing a value", 2, 1},
        {R"({"text":)", "EOF while parsing a value", 1, 8},
        {R"({"text":"a",)", "EOF while parsing a value", 1, 12},
        {R"({"items":[{"from":1},)", "EOF while parsing a value", 1, 21},
        {R"({"note":nul)", "EOF while parsing a value", 1, 11},
        {R"({"count":1.)", "EOF while parsing a value", 1, 11},
        {"[", "EOF while parsing a list", 1, 1},
        {R"({"items":[{"from":1})", "EOF while parsing a list", 1, 20},
        {R"({"x":[[)", "EOF while parsing a list", 1, 7},
        {"{", "EOF while parsing an object", 1, 1},
        {R"({"text")", "EOF while parsing an object", 1, 7},
        {R"({"text":"a")", "EOF while parsing an object", 1, 11},
        {R"({"x":{"a":1,)", "EOF while parsing an object", 1, 12},
        {R"({"text":"ab)", "EOF while parsing a string", 1, 11},
        {R"({"text":"\u12)", "EOF while parsing a string", 1, 13},
        {R"({"text" "a"})", "expected `:`", 1, 9},
        {R"({"items":[{"from":1} {"from":2}]})", "expected `,` or `]`", 1, 22},
        {R"({"x":[1 2]})", "expected `,` or `]`", 1, 9},
        {R"({"text":"a" "flag":true})", "expected `,` or `}`", 1, 13},
        {R"({"text":"a"x})", "expected `,` or `}`", 1, 12},
        {R"({"flag":ture})", "expected ident", 1, 10},
        {R"({"note":nulL})", "expected ident", 1, 12},
        {R"({"flag":yes})", "expected value", 1, 9},
        {R"({"text":})", "expected value", 1, 9},
        {R"({"x":[1,],"text":"a"})", "expected value", 1, 9},
        {R"({"count":+1})", "expected value", 1, 10},
        {R"({"text":"\x"})", "invalid escape", 1, 11},
        {R"({"text":"\u12x4"})", "invalid escape", 1, 14},
        {R"({"count":1.})", "invalid number", 1, 12},
        {R"({"count":-x})", "invalid number", 1, 11},
        {R"({"count":01})", "invalid number", 1, 11},
        {R"({"x":-01,"text":"a"})", "invalid number", 1, 8},
        {R"({"count":1e999})", "number out of range", 1, 14},
        {"{\"text\":\"\xff\"}", "invalid unicode code point", 1, 10},
        {"{\"text\":\"a\tb\"}", "control character (\\u0000-\\u001F) found while parsing a string", 1, 11},
        {std::string("{\"text\":\"a\0b\"}", 14), "control character (\\u0000-\\u001F) found while parsing a string",
         1, 11},
        {R"({1:2})", "key must be a string", 1, 2},
        {R"({"x":{"a":1,},"text":"a"})", "key must be a string", 1, 13},
        {R"({"text":"\uDD00"})", "lone leading surrogate in hex escape", 1, 15},
        {R"({"text":"\uD800\u0041"})", "lone leading surrogate in hex escape", 1, 21},
        {R"({"text":"\uD800"})", "unexpected end of hex escape", 1, 16},
        {R"({"text":"\uD800\n"})", "unexpected end of hex escape", 1, 17},
        {R"({"items":[{"from":1},]})", "trailing comma", 1, 22},
        {R"({"text":"a",})", "trailing comma", 1, 13},
        {R"({"items":[[1,"a",]]})", "trailing comma", 1, 18},
        {R"({"text":"a"} x)", "trailing characters", 1, 14},
        {R"({"text":"a"}{"text":"b"})", "trailing characters", 1, 13},
        {R"({"text":"a"} "unclosed)", "trailing characters", 1, 14},
        {std::string("{\"text\":\"a\"}\0", 13), "trailing characters", 1, 13},
        {R"({"items":[[1,"a",2]]})", "trailing characters", 1, 18},
        {R"({"items":[[1,"a","long text"]]})", "trailing characters", 1, 18},
        {R"({"items":[[1,"a",)", "trailing characters", 1, 17},
        {"\xEF\xBB\xBF{\"text\":\"a\"}", "expected value", 1, 1},
        {"{\n  \"text\": \"a\",\n  \"flag\": yes\n}", "expected value", 3, 11},
    });
}

TEST(JsonReader, RefusesValuesOfTheWrongTypeOrRange)
{
    // The two duplicate cases show that a repeated known key is refused before its value's type is
    // checked. Integers above u64 or below i64 are read as floating point, and the error names
    // that float.
    expect_failures({
        {R"(5)", "invalid type: integer `5`, expected struct Probe", 1, 1},
        {R"("text")", "invalid type: string \"text\", expected struct Probe", 1, 6},
        {R"([])", "invalid length 0, expected struct Probe with 8 elements", 1, 1},
        {R"({})", "missing field `text`", 1, 1},
        {R"({"Text":"a"})", "missing field `text`", 1, 11},
        {R"({"text":"a","text":"a"})", "duplicate field `text`", 1, 18},
        {R"({"text":"a","text":5})", "duplicate field `text`", 1, 18},
        {R"({"text":5})", "invalid type: integer `5`, expected a string", 1, 9},
        {R"({"text":null})", "invalid type: null, expected a string", 1, 12},
        {R"({"text":[1]})", "invalid type: sequence, expected a string", 1, 8},
        {R"({"flag":"yes"})", "invalid type: string \"yes\", expected a boolean", 1, 13},
        {R"({"count":-1})", "invalid value: integer `-1`, expected u64", 1, 11},
        {R"({"count":18446744073709551616})", "invalid type: floating point `1.8446744073709552e19`, expected u64",
         1, 29},
        {R"({"count":1.0})", "invalid type: floating point `1.0`, expected u64", 1, 12},
        {R"({"count":1e3})", "invalid type: floating point `1000.0`, expected u64", 1, 12},
        {R"({"count":true})", "invalid type: boolean `true`, expected u64", 1, 13},
        {R"({"delta":9223372036854775808})", "invalid value: integer `9223372036854775808`, expected i64", 1, 28},
        {R"({"delta":-9223372036854775809})",
         "invalid type: floating point `-9.223372036854776e18`, expected i64", 1, 29},
        {R"({"delta":10.5})", "invalid type: floating point `10.5`, expected i64", 1, 13},
        {R"({"scale":"big"})", "invalid type: string \"big\", expected f32", 1, 14},
        {R"({"colour":"Red"})", "unknown variant `Red`, expected one of `red`, `green`, `blue`", 1, 15},
        {R"({"colour":1})", "invalid type: integer `1`, expected variant identifier", 1, 11},
        {R"({"note":5})", "invalid type: integer `5`, expected a string", 1, 9},
        {R"({"items":{}})", "invalid type: map, expected a sequence", 1, 9},
        {R"({"items":null})", "invalid type: null, expected a sequence", 1, 13},
        {R"({"items":[{}]})", "missing field `from`", 1, 11},
        {R"({"items":[[]]})", "invalid length 0, expected struct Inner with 2 elements", 1, 11},
        {R"({"items":["x"]})", "invalid type: string \"x\", expected struct Inner", 1, 13},
        // The first failure in reading order wins, even before a syntax error.
        {R"({"text":5,,,)", "invalid type: integer `5`, expected a string", 1, 9},
    });
}

// The found float is shown in plain digits from 1e-5 up to just below 1e16 and in exponent form
// outside that range; a whole value keeps a ".0".
TEST(JsonReader, DescribesFoundNumbersAndStringsExactly)
{
    struct Case {
        const char* number;
        const char* shown;
    };
    const Case floats[] = {
        {"1.5", "1.5"},          {"1.0", "1.0"},       {"-0.0", "-0.0"},           {"1e16", "1e16"},
        {"1.5e16", "1.5e16"},    {"1e15", "1000000000000000.0"},                   {"0.0001", "0.0001"},
        {"0.00001", "0.00001"}, {"0.000001", "1e-6"},     {"-2.5e-7", "-2.5e-7"}, {"123456789.125", "123456789.125"},
        {"0.1", "0.1"},          {"1e300", "1e300"},
    };
    for (const Case& c : floats) {
        auto read = read_json(std::string(R"({"text":)") + c.number + "}", probe_type);
        ASSERT_FALSE(read);
        EXPECT_TRUE(read.error().starts_with(std::string("invalid type: floating point `") + c.shown + "`, "))
            << c.number << " : " << read.error();
    }

    auto read = read_json(R"({"count":"a\"b\\c\n\t\u0001é"})", probe_type);
    ASSERT_FALSE(read);
    EXPECT_TRUE(read.error().starts_with(R"(invalid type: string "a\"b\\c\n\t\u{1}é", expected u64)"))
        << read.error();
}

TEST(JsonReader, SkipsAndRefusesHostileNestingWithoutRecursion)
{
    // 100000 levels of nesting would overflow the stack in a recursive reader, so passing these
    // cases means skipping and failing both work without recursion.
    const size_t depth = 100000;
    std::string nested = std::string(depth, '[') + std::string(depth, ']');
    auto read = read_probe_every_way(R"({"x":)" + nested + R"(,"text":"a"})");
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->text, "a");

    std::string objects;
    for (size_t i = 0; i < depth; ++i)
        objects += R"({"a":)";
    objects += "1" + std::string(depth, '}');
    // The deep object nesting is read whole only; it must be skipped like the arrays because "x"
    // is an unknown key.
    read = read_json(R"({"text":"a","x":)" + objects + "}", probe_type);
    ASSERT_TRUE(read) << read.error();

    std::string unclosed = R"({"x":)" + std::string(depth, '[');
    read = read_probe_every_way(unclosed);
    ASSERT_FALSE(read);
    // At end of input the column is the full length of the text, one past the last '['.
    EXPECT_TRUE(is_reading_failure(read.error(), "EOF while parsing a list", 1, static_cast<int>(unclosed.size())));

    // Nesting where a record is due fails at the first field that is no array.
    read = read_probe_every_way(std::string(depth, '['));
    ASSERT_FALSE(read);
    EXPECT_TRUE(is_reading_failure(read.error(), "invalid type: sequence, expected a string", 1, 1));
}

TEST(JsonReader, StreamFailureGivesTheStreamsOwnText)
{
    // Each source gives its whole text in one read and fails on every later read. The flag is held
    // in a shared_ptr so that any copy of the lambda sees the same state.
    auto source_failing_after = [](std::string text) -> ByteSource {
        auto given = std::make_shared<bool>(false);
        return [text, given](char* buffer, size_t capacity) -> std::expected<size_t, std::string> {
            if (*given || text.empty())
                return std::unexpected("connexion interrompue");
            *given = true;
            // Only one read ever delivers data, so if the capacity were below the text's size the
            // rest would never arrive.
            size_t count = std::min(capacity, text.size());
            std::copy_n(text.data(), count, buffer);
            return count;
        };
    };
    // Even the complete record fails, because the reader asks for more input to check for trailing
    // characters, and the source's error is reported as it is.
    for (const char* text : {"", R"({"text":)", R"({"text":"a"})", R"({"text":"a"} )", R"({"text":5)"}) {
        auto read = read_json(source_failing_after(text), probe_type);
        ASSERT_FALSE(read) << text;
        EXPECT_EQ(read.error(), "connexion interrompue") << text;
    }

    // The stream is read as the reading goes: a failure met before the break
    // is the reading's own.
    auto read = read_json(source_failing_after(R"({"text":5,)"), probe_type);
    ASSERT_FALSE(read);
    // The type error at "text":5 is met before the reader asks for more input, so it is reported
    // instead of the source's failure.
    EXPECT_TRUE(is_reading_failure(read.error(), "invalid type: integer `5`, expected a string", 1, 9));
}

} // namespace
