#include "analysis/slides/slides_run.h"

#include "analysis/cancelled_texts.h"
#include "analysis/child_run.h"
#include "shell/pipe_readers.h"

#include <utility>

std::expected<std::string, std::string> run_slide_ffmpeg(const std::filesystem::path& ffmpeg,
                                                          const std::vector<std::string>& args,
                                                          const CancelFlag& cancel)
{
    auto run = run_child(ChildCommand{ffmpeg, args, ReadStream::Stderr}, drain_pipe_buffered, &cancel);
    if (!run)
        return std::unexpected("FFmpeg ne démarre pas : " + run.error());
    if (run->cancelled)
        return std::unexpected(TRANSCRIPTION_CANCELLED_TEXT);
    if (run->exit_code != 0)
        return std::unexpected("Extraction des captures d'écran impossible.");
    return std::move(run->output);
}
