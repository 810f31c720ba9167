#include "shell/pipe_readers.h"

#include "text/unicode_text.h"
#include "text/utf8.h"

#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t BUFFER_BYTES = 8192;

enum class ReadOutcome { Data, End, Failed };

// One read, repeated while a signal interrupts it. Appends what arrived.
ReadOutcome read_once(PipeReader& pipe, std::vector<char>& buffer, std::size_t& filled)
{
    for (;;) {
        auto count = pipe.read_some(std::span<char>(buffer.data(), buffer.size()));
        if (!count && count.error() == PipeReadError::Interrupted)
            continue;
        if (!count)
            return ReadOutcome::Failed;
        filled = *count;
        return *count == 0 ? ReadOutcome::End : ReadOutcome::Data;
    }
}

// Reads and throws away everything up to the end of the pipe.
void discard_to_end(PipeReader& pipe)
{
    std::vector<char> buffer(BUFFER_BYTES);
    std::size_t filled = 0;
    while (read_once(pipe, buffer, filled) == ReadOutcome::Data) {
    }
}

// A buffered reader that hands out one line at a time, line feed included.
class LineReader {
public:
    explicit LineReader(PipeReader& pipe) : pipe_(pipe), buffer_(BUFFER_BYTES) {}

    // Gathers the bytes up to and including the next line feed, or up to
    // the end of the pipe. End: nothing was gathered because the pipe ended.
    ReadOutcome read_line(std::string& line)
    {
        line.clear();
        for (;;) {
            if (start_ < filled_) {
                const char* begin = buffer_.data() + start_;
                const auto* feed = static_cast<const char*>(std::memchr(begin, '\n', filled_ - start_));
                std::size_t take = feed ? static_cast<std::size_t>(feed - begin) + 1 : filled_ - start_;
                line.append(begin, take);
                start_ += take;
                if (feed)
                    return ReadOutcome::Data;
            }
            start_ = 0;
            ReadOutcome outcome = read_once(pipe_, buffer_, filled_);
            if (outcome == ReadOutcome::Failed) {
                filled_ = 0;
                return ReadOutcome::Failed;
            }
            if (outcome == ReadOutcome::End) {
                filled_ = 0;
                return line.empty() ? ReadOutcome::End : ReadOutcome::Data;
            }
        }
    }

private:
    PipeReader& pipe_;
    std::vector<char> buffer_;
    std::size_t start_ = 0;
    std::size_t filled_ = 0;
};

void remove_line_end(std::string& line)
{
    if (line.empty() || line.back() != '\n')
        return; // cut by the end of the pipe: kept as it is
    line.pop_back();
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
}

} // namespace

std::string drain_pipe_buffered(PipeReader pipe)
{
    std::string text = drain_pipe(std::move(pipe));
    if (!is_valid_utf8(text))
        return {};
    return text;
}

std::string drain_pipe_tail(PipeReader pipe, std::size_t max_bytes)
{
    std::string tail;
    std::vector<char> buffer(BUFFER_BYTES);
    std::size_t filled = 0;
    while (read_once(pipe, buffer, filled) == ReadOutcome::Data) {
        tail.append(buffer.data(), filled);
        // Trimmed only once it holds twice the tail, so each byte moves at most once.
        if (tail.size() > 2 * max_bytes + BUFFER_BYTES)
            tail.erase(0, tail.size() - max_bytes);
    }
    pipe.close();
    if (tail.size() > max_bytes)
        tail.erase(0, tail.size() - max_bytes);
    return tail;
}

void pump_pipe_lines(PipeReader pipe, Sender<std::string> lines, InvalidLines invalid)
{
    LineReader reader(pipe);
    std::string line;
    for (;;) {
        ReadOutcome outcome = reader.read_line(line);
        if (outcome == ReadOutcome::End)
            break;
        if (outcome == ReadOutcome::Failed) {
            lines.release();
            pipe.close();
            return; // the pipe is of no further use: nothing left to drain
        }
        if (!is_valid_utf8(line)) {
            if (invalid == InvalidLines::Stop)
                break;
            line = valid_utf8_lossy(line);
        }
        remove_line_end(line);
        if (!lines.send(std::move(line)))
            break;
    }
    lines.release();
    discard_to_end(pipe);
    pipe.close();
}
