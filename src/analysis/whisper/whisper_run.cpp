/*
 * Runs whisper-cli once and returns the bytes of its JSON result. The reader given to run_child
 * pumps error-output lines into a channel. On the calling thread, the round hook takes one queued
 * line per call and hands it to on_percent when parse_progress reads a number, to KeptLines
 * otherwise. After the child ends, the remaining lines are drained before the exit code is judged,
 * and the result file is read only after a zero exit.
 */
#include "analysis/whisper/whisper_run.h"

#include "analysis/cancelled_texts.h"
#include "analysis/child_run.h"
#include "files/read_file.h"
#include "shell/pipe_readers.h"
#include "sync/channel.h"
#include "text/unicode_text.h"
#include "tools/error_texts.h"

#include <deque>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {

// How many of whisper-cli's last non-progress lines the failure text quotes.
constexpr std::size_t KEPT_LINES = 8;

// The lines that are neither progress nor blank, the last KEPT_LINES of them.
class KeptLines {
public:
    void add(std::string line)
    {
        // Blank lines are dropped before they can push useful ones out.
        if (trim_white_space(line).empty())
            return;
        lines_.push_back(std::move(line));
        // The oldest line goes once there are more than KEPT_LINES, so the ninth line pushes out
        // the first.
        if (lines_.size() > KEPT_LINES)
            lines_.pop_front();
    }

    std::string joined() const
    {
        std::string text;
        for (const std::string& line : lines_) {
            if (!text.empty())
                text += " | ";
            text += line;
        }
        return text;
    }

private:
    std::deque<std::string> lines_;
};

// Why a file that should be there cannot be read, as the system says it.
std::error_code read_failure(const fs::path& file)
{
    // When status itself fails, its error is returned. A directory gives is_a_directory, and
    // anything else gives io_error.
    std::error_code error;
    fs::file_status status = fs::status(file, error);
    if (error)
        return error;
    if (fs::is_directory(status))
        return std::make_error_code(std::errc::is_a_directory);
    return std::make_error_code(std::errc::io_error);
}

} // namespace

std::expected<std::string, std::string> run_whisper(const fs::path& whisper_cli, const std::vector<std::string>& args,
                                                    const fs::path& json_path, const CancelFlag& cancel,
                                                    const WhisperProgressParser& parse_progress,
                                                    const WhisperPercentSink& on_percent)
{
    std::error_code ignored;
    // Removing an earlier result first means a run that writes none cannot hand back a stale file.
    // A failed removal is ignored.
    fs::remove(json_path, ignored);

    auto [line_sender, lines] = make_channel<std::string>();
    KeptLines kept;
    auto handle = [&](std::string line) {
        if (auto percent = parse_progress(line))
            on_percent(*percent);
        else
            kept.add(std::move(line));
    };
    PipeBody pump = [sender = std::move(line_sender)](PipeReader pipe) {
        pump_pipe_lines(std::move(pipe), sender, InvalidLines::Replace);
        return std::string();
    };
    RoundHook next_line = [&] {
        auto line = lines.try_receive();
        // Returning false reports an empty queue, and only then does run_child look at the cancel
        // flag and the child.
        if (!line)
            return false;
        handle(std::move(*line));
        return true;
    };

    auto run = run_child(ChildCommand{whisper_cli, args, ReadStream::Stderr}, pump, &cancel, next_line);
    if (!run)
        return std::unexpected("whisper.cpp ne démarre pas : " + run.error());
    // On cancellation, the lines still queued are left unread.
    if (run->cancelled)
        return std::unexpected(TRANSCRIPTION_CANCELLED_TEXT);
    // The reader has ended: what it queued after the last round is all there.
    while (auto line = lines.try_receive())
        handle(std::move(*line));
    // Judged only after the drain above, so the kept lines include those printed just before
    // exiting.
    if (run->exit_code != 0)
        return std::unexpected("whisper.cpp s'est arrêté avec une erreur : " + kept.joined());

    auto json = read_whole_file(json_path);
    if (!json)
        return std::unexpected(path_error_text(json_path, read_failure(json_path)));
    return std::move(*json);
}
