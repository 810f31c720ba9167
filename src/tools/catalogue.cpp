/*
 * Maps each transcription and AI-formatting piece to its place under the data folder, reports
 * whether all of a set are present, totals the bytes still missing and builds each piece's source
 * address. Presence is tested with is_existing_regular_file on paths built by the *_path helpers.
 * The missing-byte figures and speech_model_file read a process-wide default ServiceAddresses from
 * production(). The address builders instead use the ServiceAddresses they are given, so a test
 * can point downloads elsewhere without changing the estimates. speech_model_row links the two,
 * turning a SpeechModel into its file name and size.
 */
#include "tools/catalogue.h"

#include "files/file_presence.h"
#include "platform/tool_programs.h"

namespace fs = std::filesystem;

namespace {

// The file names and the sizes the estimates use, whatever a test serves.
// Never destroyed: a disk reading still running on its own thread while the
// process ends may be reading it.
const ServiceAddresses& production()
{
    // Allocated on the first call and never deleted, so the reference stays valid during static
    // destruction; a function-local static is initialised once even when several threads call
    // first.
    static const ServiceAddresses* const addresses = new ServiceAddresses();
    return *addresses;
}

fs::path tools_dir_of(const fs::path& data_dir)
{
    return data_dir / TOOLS_FOLDER;
}

fs::path models_dir_of(const fs::path& data_dir)
{
    return data_dir / MODELS_FOLDER;
}

} // namespace

fs::path ffmpeg_path(const fs::path& tools_dir)
{
    // Only FFmpeg's program sits one folder deeper, under "bin", inside its tool folder.
    return tools_dir / FFMPEG_FOLDER / "bin" / program_file_name("ffmpeg");
}

fs::path whisper_cli_path(const fs::path& tools_dir)
{
    return tools_dir / WHISPER_FOLDER / program_file_name("whisper-cli");
}

fs::path llama_completion_path(const fs::path& tools_dir)
{
    return tools_dir / LLAMA_FOLDER / program_file_name("llama-completion");
}

std::string_view speech_model_file(SpeechModel model)
{
    // Reads the process-wide rows, so a model without a row gets the first row's file name.
    return speech_model_row(production(), model).file;
}

std::optional<TranscriptionToolPaths> transcription_tool_paths(const fs::path& data_dir, SpeechModel model)
{
    TranscriptionToolPaths paths{ffmpeg_path(tools_dir_of(data_dir)), whisper_cli_path(tools_dir_of(data_dir)),
                                 models_dir_of(data_dir) / speech_model_file(model),
                                 models_dir_of(data_dir) / VOICE_DETECTOR_FILE};
    // Tested in this order; the first absent piece returns nothing and skips the remaining
    // queries, which keeps a call to at most four metadata reads.
    for (const fs::path* piece : {&paths.ffmpeg_exe, &paths.whisper_exe, &paths.speech_model, &paths.vad_model}) {
        if (!is_existing_regular_file(*piece))
            return std::nullopt;
    }
    return paths;
}

std::optional<SummaryEnginePaths> summary_engine_paths(const fs::path& data_dir)
{
    SummaryEnginePaths paths{llama_completion_path(tools_dir_of(data_dir)),
                             models_dir_of(data_dir) / LANGUAGE_MODEL_FILE};
    // Short-circuits: with the engine absent, the model's file is never queried.
    if (!is_existing_regular_file(paths.engine_exe) || !is_existing_regular_file(paths.language_model))
        return std::nullopt;
    return paths;
}

uint64_t transcription_tools_bytes_missing(const fs::path& data_dir, SpeechModel model)
{
    uint64_t missing = 0;
    // Each absent piece adds its own figure independently: with only FFmpeg and the voice detector
    // absent, the total is 170'000'000 plus the voice detector's catalogue size.
    if (!is_existing_regular_file(ffmpeg_path(tools_dir_of(data_dir))))
        missing += FFMPEG_ESTIMATE_BYTES;
    if (!is_existing_regular_file(whisper_cli_path(tools_dir_of(data_dir))))
        missing += WHISPER_ESTIMATE_BYTES;
    // The speech model's exact size comes from its row, and from the first row when the model has
    // none.
    if (!is_existing_regular_file(models_dir_of(data_dir) / speech_model_file(model)))
        missing += speech_model_row(production(), model).pin.size;
    if (!is_existing_regular_file(models_dir_of(data_dir) / VOICE_DETECTOR_FILE))
        missing += production().voice_detector.size;
    return missing;
}

uint64_t summary_engine_bytes_missing(const fs::path& data_dir)
{
    uint64_t missing = 0;
    // The archive's catalogue size stands for a missing llama-completion.
    if (!is_existing_regular_file(llama_completion_path(tools_dir_of(data_dir))))
        missing += production().llama_archive.size;
    if (!is_existing_regular_file(models_dir_of(data_dir) / LANGUAGE_MODEL_FILE))
        missing += production().language_model.size;
    return missing;
}

std::string ffmpeg_release_url(const ServiceAddresses& addresses)
{
    // Every base comes from the given addresses, so a test server replaces the public services.
    return addresses.github_api + "/repos/" + addresses.ffmpeg_builds_owner + "/FFmpeg-Builds/releases/tags/latest";
}

std::string whisper_releases_url(const ServiceAddresses& addresses)
{
    // Asks for a page of at most ten releases rather than one fixed tag.
    return addresses.github_api + "/repos/ggml-org/whisper.cpp/releases?per_page=10";
}

std::string speech_model_url(const ServiceAddresses& addresses, SpeechModel model)
{
    return addresses.huggingface + "/" + addresses.whisper_models_owner + "/whisper.cpp/resolve/main/" +
           std::string(speech_model_row(addresses, model).file);
}

std::string voice_detector_url(const ServiceAddresses& addresses)
{
    return addresses.huggingface + "/ggml-org/whisper-vad/resolve/main/" + std::string(VOICE_DETECTOR_FILE);
}

std::string llama_archive_url(const ServiceAddresses& addresses)
{
    // The path names a fixed release tag rather than the latest one.
    return addresses.github_download + "/ggml-org/llama.cpp/releases/download/b12167/" +
           std::string(LLAMA_ARCHIVE_NAME);
}

std::string language_model_url(const ServiceAddresses& addresses)
{
    return addresses.huggingface + "/Qwen/Qwen3-4B-GGUF/resolve/main/" + std::string(LANGUAGE_MODEL_FILE);
}

const SpeechModelFile& speech_model_row(const ServiceAddresses& addresses, SpeechModel model)
{
    // Linear scan; if two rows share a model, the first one wins.
    for (const SpeechModelFile& row : addresses.speech_models)
        if (row.model == model)
            return row;
    // Assumes speech_models is not empty, since front() of an empty vector is undefined.
    return addresses.speech_models.front();
}
