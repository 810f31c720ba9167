/*
 * Runs the local language model as a child process over one prompt. The prompt is first written to
 * a file in the working folder, then the engine is started with fixed generation arguments and a
 * thread count taken from the machine's logical processors. Its standard output is drained and
 * made valid UTF-8. installed_ai_engine moves the paths and the cancel flag into a callable that
 * does the same and also cleans the answer with clean_ai_output.
 */
#include "analysis/summary/engine_run.h"

#include "analysis/cancelled_texts.h"
#include "analysis/summary/answer.h"
#include "analysis/child_run.h"
#include "files/safe_write.h"
#include "shell/pipe_readers.h"
#include "text/unicode_text.h"
#include "tools/error_texts.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>

namespace fs = std::filesystem;

unsigned ai_engine_threads(unsigned logical_processors)
{
    // Worked values: 1 processor gives 1/2 = 0, raised to 1, so 2 threads; 4 gives 2, so 4
    // threads; 16 gives 8, capped at 3, so 6 threads.
    return 2 * std::max(1u, std::min(3u, logical_processors / 2));
}

std::vector<std::string> ai_engine_args(const fs::path& language_model, const fs::path& prompt_file, unsigned threads)
{
    return {"-m", language_model.string(),
            "-f", prompt_file.string(),
            "-no-cnv",              // one completion, then exit
            "--no-display-prompt",  // the output holds the answer only
            "-n", "900",            // generated tokens at most
            "--temp", "0.2",
            "-s", "42",             // fixed seed: the same transcript gives the same answer
            "-c", "8192",           // context in tokens
            "-t", std::to_string(threads),
            "--no-warmup"};
}

std::expected<std::string, std::string> run_ai_engine(const fs::path& engine_exe, const fs::path& language_model,
                                                      const fs::path& working_folder, std::string_view prompt,
                                                      const CancelFlag& cancel)
{
    // The name is fixed, so two runs sharing a folder would overwrite each other's prompt.
    const fs::path prompt_file = working_folder / AI_PROMPT_FILE_NAME;
    if (auto written = write_file_safely(prompt_file, prompt); !written)
        return std::unexpected(path_error_text(prompt_file, written.error()));

    const unsigned threads = ai_engine_threads(std::thread::hardware_concurrency());
    ChildCommand command{engine_exe, ai_engine_args(language_model, prompt_file, threads), ReadStream::Stdout};
    // drain_pipe collects the whole standard output, and the flag's address lets the wait stop the
    // engine.
    auto run = run_child(command, drain_pipe, &cancel);
    if (!run)
        return std::unexpected("Le moteur d'IA ne démarre pas : " + run.error());
    // A failed removal is ignored, since the next run rewrites the file anyway. The removal comes
    // before the cancel and exit checks, so every run that started cleans up; only a start failure
    // returns earlier and leaves the file.
    std::error_code ignored;
    fs::remove(prompt_file, ignored);
    if (run->cancelled)
        return std::unexpected(AI_CANCELLED_TEXT);
    if (run->exit_code != 0)
        return std::unexpected("Le moteur d'IA s'est arrêté avec une erreur.");
    // Invalid bytes become U+FFFD, so the parser and the Markdown always get valid UTF-8.
    return valid_utf8_lossy(run->output);
}

AiEngineRun installed_ai_engine(fs::path engine_exe, fs::path language_model, CancelFlag cancel)
{
    return [engine_exe = std::move(engine_exe), language_model = std::move(language_model),
            cancel = std::move(cancel)](const fs::path& working_folder,
                                        const std::string& prompt) -> std::expected<std::string, std::string> {
        auto output = run_ai_engine(engine_exe, language_model, working_folder, prompt, cancel);
        if (!output)
            return std::unexpected(output.error());
        // The answer is cleaned here, so the formatting steps get it trimmed and without the end
        // marker.
        return clean_ai_output(*output);
    };
}
