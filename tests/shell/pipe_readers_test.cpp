/*
 * Starts real child processes with standard output piped and hands that pipe to the readers.
 * drain_pipe returns the raw bytes, and drain_pipe_buffered returns the text only if all of it is
 * valid UTF-8. drain_pipe_tail keeps only the last bytes, and pump_pipe_lines sends lines over a
 * channel, removing a \r that comes just before \n. The tests check each reader against the same
 * output, check that long lines arrive whole, and check that a bad line or a receiver that goes
 * away stops the line reader without blocking or killing the child.
 */
#include "shell/pipe_readers.h"

#include "platform/process.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

const std::filesystem::path HELPER = MORVELA_TEST_HELPER;

// A child whose standard output is piped, with that pipe taken.
struct PipedChild {
    Child child;
    PipeReader out;
};

// If the spawn fails, a non-fatal failure is recorded and an empty PipedChild is returned. Its
// default PipeReader reads as closed, so the callers still get an empty result.
PipedChild start_piped(const std::filesystem::path& program, const std::vector<std::string>& args)
{
    SpawnOptions options;
    options.stdout_target = OutputTarget::Pipe;
    auto child = spawn_process(program, args, options);
    if (!child) {
        ADD_FAILURE() << child.error();
        return {};
    }
    // From here on the pipe belongs to the returned PipeReader, not to the Child.
    PipeReader out = child->take_stdout();
    return PipedChild{std::move(*child), std::move(out)};
}

// Pumps the pipe on a thread of its own and gathers every line until the
// channel closes; at most `keep` lines are taken before the receiver is dropped.
std::vector<std::string> pump_lines(PipeReader pipe, std::optional<std::size_t> keep = std::nullopt,
                                    InvalidLines invalid = InvalidLines::Stop)
{
    auto [tx, rx] = make_channel<std::string>();
    // The pipe and the sender move into the thread. The loop below ends when receive() gives
    // nothing, which means the channel has closed.
    std::thread pump([pipe = std::move(pipe), tx = std::move(tx), invalid]() mutable {
        pump_pipe_lines(std::move(pipe), std::move(tx), invalid);
    });
    std::vector<std::string> lines;
    // With keep set to 1, the loop stops after the first line even if the child is still writing.
    while (!keep || lines.size() < *keep) {
        auto line = rx.receive();
        if (!line)
            break;
        lines.push_back(std::move(*line));
    }
    // Closing the receiver tells the pump to stop sending. Join then waits for it, so the pipe is
    // released before the function returns.
    rx.close();
    pump.join();
    return lines;
}

struct OutputCase {
    const char* printf_format; // printf interprets the escapes, so the child writes raw bytes
    // Expected from drain_pipe: the bytes exactly as written.
    std::string bytes;
    // Expected from drain_pipe_buffered: empty when any byte is not valid UTF-8.
    std::string text;
    // Expected from the line reader.
    std::vector<std::string> lines;
};

} // namespace

TEST(PipeReaders, ReadWhatRealChildrenWrite)
{
    // \r\n ends a line as one unit, but \r\r\n keeps the first \r. A \r with no \n after it stays
    // in the line, a last line with no newline is still delivered, and two newlines give two empty
    // lines.
    const std::vector<OutputCase> cases = {
        {"a\\r\\nb\\n", "a\r\nb\n", "a\r\nb\n", {"a", "b"}},
        {"a\\r\\r\\n", "a\r\r\n", "a\r\r\n", {"a\r"}},
        {"a\\rb", "a\rb", "a\rb", {"a\rb"}},
        {"a\\r", "a\r", "a\r", {"a\r"}},
        {"\\n\\n", "\n\n", "\n\n", {"", ""}},
        {"", "", "", {}},
        {"d\\303\\251j\\303\\240\\n", "d\xc3\xa9j\xc3\xa0\n", "d\xc3\xa9j\xc3\xa0\n", {"d\xc3\xa9j\xc3\xa0"}},
        // One byte that is not UTF-8: no text at all, the bytes unchanged, the lines before it.
        {"un\\ndeux\\nx\\377y\\ntrois\\n", "un\ndeux\nx\xffy\ntrois\n", "", {"un", "deux"}},
    };
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.printf_format);
        {
            // Each reader gets a child of its own, since a pipe can be read only once.
            auto run = start_piped("printf", {c.printf_format});
            EXPECT_EQ(drain_pipe(std::move(run.out)), c.bytes);
            EXPECT_EQ(run.child.wait(), 0);
        }
        {
            auto run = start_piped("printf", {c.printf_format});
            EXPECT_EQ(drain_pipe_buffered(std::move(run.out)), c.text);
            EXPECT_EQ(run.child.wait(), 0);
        }
        {
            auto run = start_piped("printf", {c.printf_format});
            EXPECT_EQ(pump_lines(std::move(run.out)), c.lines);
            EXPECT_EQ(run.child.wait(), 0);
        }
    }
}

TEST(PipeReaders, DeliverAMillionByteLineWhole)
{
    const std::string expected(1'000'000, 'x');
    auto pumped = start_piped(HELPER, {"long-line", "1000000"});
    auto lines = pump_lines(std::move(pumped.out));
    ASSERT_EQ(lines.size(), 1u);
    // Compared with == so that a failure does not print a million characters.
    EXPECT_TRUE(lines[0] == expected);
    EXPECT_EQ(pumped.child.wait(), 0);

    auto drained = start_piped(HELPER, {"long-line", "1000000"});
    EXPECT_TRUE(drain_pipe_buffered(std::move(drained.out)) == expected);
    EXPECT_EQ(drained.child.wait(), 0);
}

TEST(PipeReaders, LineReaderStopsAtABadLineButLetsTheChildFinish)
{
    auto run = start_piped(HELPER, {"bad-line-then-forever"});
    // The line reader gives the lines before the bad one and then stops.
    EXPECT_EQ(pump_lines(std::move(run.out)), std::vector<std::string>{"avant"});
    // A closed pipe would have ended it with SIGPIPE (128 + 13) or exit code 3.
    EXPECT_EQ(run.child.wait_for(30s), 0);
}

TEST(PipeReaders, LineReaderCanReplaceBadBytesAndGoOn)
{
    // The octal escapes make single bytes that are not valid UTF-8. In Replace mode each one is
    // replaced, reading goes on, and the \r before \n is still removed.
    auto run = start_piped("printf", {"un\\nx\\377y\\r\\ncaf\\351\\nfin"});
    EXPECT_EQ(pump_lines(std::move(run.out), std::nullopt, InvalidLines::Replace),
              (std::vector<std::string>{"un", "x\xef\xbf\xbdy", "caf\xef\xbf\xbd", "fin"}));
    EXPECT_EQ(run.child.wait(), 0);
}

TEST(PipeReaders, TailReaderKeepsOnlyTheLastBytes)
{
    auto run = start_piped("printf", {"abc"});
    EXPECT_EQ(drain_pipe_tail(std::move(run.out), 10), "abc");
    EXPECT_EQ(run.child.wait(), 0);

    // A million bytes through a 64-byte tail: the child is never blocked.
    auto big = start_piped(HELPER, {"long-line", "1000000"});
    // A million bytes through a 64-byte tail leaves the last 64 bytes.
    EXPECT_EQ(drain_pipe_tail(std::move(big.out), 64), std::string(64, 'x'));
    EXPECT_EQ(big.child.wait(), 0);
    // A closed reader gives an empty tail.
    EXPECT_EQ(drain_pipe_tail(PipeReader(), 64), "");
}

TEST(PipeReaders, LineReaderStopsWhenTheReceiverGoesButLetsTheChildFinish)
{
    auto run = start_piped(HELPER, {"write-forever"});
    EXPECT_EQ(pump_lines(std::move(run.out), 1), std::vector<std::string>{"progress = 10%"});
    // Exit code 0 within the limit shows the child finished after the receiver was gone.
    EXPECT_EQ(run.child.wait_for(30s), 0);
}

TEST(PipeReaders, AClosedPipeGivesNothing)
{
    EXPECT_EQ(drain_pipe(PipeReader()), "");
    EXPECT_EQ(drain_pipe_buffered(PipeReader()), "");
    EXPECT_TRUE(pump_lines(PipeReader()).empty());
}
