/*
 * Checks the tool catalogue: where each program sits under the tools folder, which addresses a
 * default ServiceAddresses yields, and that each speech model choice has exactly one row with its
 * own file and a 64-character digest. It then checks how the presence checks and the missing-byte
 * estimates change as files appear in a temporary data folder. Presence depends on a regular file
 * being found: a folder or a dangling link counts as absent, while a link to an existing file
 * counts as present.
 */
#include "tools/catalogue.h"

#include "platform/tool_programs.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace fs = std::filesystem;

namespace {

// Creates the parent folders, then writes a one-byte file, so the path exists as a regular file.
void touch(const fs::path& file)
{
    fs::create_directories(file.parent_path());
    write_file_text(file, "x");
}

} // namespace

TEST(ToolCatalogue, PathsFollowTheDataFolderLayout)
{
    const fs::path data = "/data";
    // The expected path is built through program_file_name, like the code under test, so it fixes
    // no file suffix.
    EXPECT_EQ(ffmpeg_path(data / "outils"), data / "outils" / "ffmpeg" / "bin" / program_file_name("ffmpeg"));
    EXPECT_EQ(whisper_cli_path(data / "outils"), data / "outils" / "whisper" / program_file_name("whisper-cli"));
    EXPECT_EQ(llama_completion_path(data / "outils"), data / "outils" / "llm" / program_file_name("llama-completion"));

    ServiceAddresses a;
    EXPECT_EQ(ffmpeg_release_url(a), "https://api.github.com/repos/BtbN/FFmpeg-Builds/releases/tags/latest");
    EXPECT_EQ(whisper_releases_url(a), "https://api.github.com/repos/ggml-org/whisper.cpp/releases?per_page=10");
    EXPECT_EQ(speech_model_url(a, SpeechModel::Rapide),
              "https://huggingface.co/ggerganov/whisper.cpp/resolve/main/ggml-small-q5_1.bin");
    EXPECT_EQ(speech_model_url(a, SpeechModel::Precis),
              "https://huggingface.co/ggerganov/whisper.cpp/resolve/main/ggml-large-v3-turbo-q5_0.bin");
    EXPECT_EQ(voice_detector_url(a), "https://huggingface.co/ggml-org/whisper-vad/resolve/main/ggml-silero-v5.1.2.bin");
    EXPECT_EQ(llama_archive_url(a), "https://github.com/ggml-org/llama.cpp/releases/download/b12167/"
                                    "llama-b12167-bin-win-cpu-x64.zip");
    EXPECT_EQ(language_model_url(a), "https://huggingface.co/Qwen/Qwen3-4B-GGUF/resolve/main/Qwen3-4B-Q4_K_M.gguf");
}

TEST(ToolCatalogue, EverySpeechModelHasItsOwnFileAndPin)
{
    const ServiceAddresses a;
    std::set<std::string_view> files;
    for (const Choice<SpeechModel>& choice : SPEECH_MODEL_CHOICES) {
        // Exactly one row may match each choice; a duplicate or a gap fails here.
        const auto rows = std::count_if(a.speech_models.begin(), a.speech_models.end(),
                                        [&](const SpeechModelFile& row) { return row.model == choice.value; });
        EXPECT_EQ(rows, 1) << choice.word;
        const SpeechModelFile& row = speech_model_row(a, choice.value);
        EXPECT_EQ(row.model, choice.value) << choice.word;
        EXPECT_EQ(speech_model_file(choice.value), row.file);
        EXPECT_TRUE(speech_model_url(a, choice.value).ends_with("/" + std::string(row.file)));
        EXPECT_EQ(row.pin.sha256.size(), 64u) << choice.word;
        files.insert(row.file);
    }
    // Equal sizes show that no two choices share a file name, since the set drops repeats.
    EXPECT_EQ(files.size(), SPEECH_MODEL_CHOICES.size()) << "no two models share a file";
    EXPECT_EQ(a.speech_models.size(), SPEECH_MODEL_CHOICES.size());
}

TEST(ToolCatalogue, PresenceAndMissingBytes)
{
    TempFolder temp;
    const fs::path data = temp.path() / "Vardelis";

    // No data folder at all: full estimates, no paths, no error.
    EXPECT_EQ(transcription_tools_bytes_missing(data, SpeechModel::Rapide), 369'970'585u);
    EXPECT_EQ(transcription_tools_bytes_missing(data, SpeechModel::Precis), 753'926'293u);
    EXPECT_EQ(summary_engine_bytes_missing(data), 2'522'007'023u);
    EXPECT_FALSE(transcription_tool_paths(data, SpeechModel::Precis));
    EXPECT_FALSE(summary_engine_paths(data));

    touch(ffmpeg_path(data / "outils"));
    touch(whisper_cli_path(data / "outils"));
    touch(data / "modeles" / "ggml-large-v3-turbo-q5_0.bin");
    fs::create_directories(data / "modeles" / "ggml-silero-v5.1.2.bin"); // a folder is no file
    EXPECT_FALSE(transcription_tool_paths(data, SpeechModel::Precis));
    // With ffmpeg, whisper and the large model present, only the voice detector's 885,098 bytes
    // remain. The one-byte touched files count as complete, so presence alone decides.
    EXPECT_EQ(transcription_tools_bytes_missing(data, SpeechModel::Precis), 885'098u);

    fs::remove(data / "modeles" / "ggml-silero-v5.1.2.bin");
    fs::create_symlink(data / "modeles" / "elsewhere.bin", data / "modeles" / "ggml-silero-v5.1.2.bin");
    EXPECT_EQ(transcription_tools_bytes_missing(data, SpeechModel::Precis), 885'098u); // a link to nothing is absent
    touch(data / "modeles" / "elsewhere.bin");                          // links are followed
    auto paths = transcription_tool_paths(data, SpeechModel::Precis);
    ASSERT_TRUE(paths);
    EXPECT_EQ(paths->speech_model, data / "modeles" / "ggml-large-v3-turbo-q5_0.bin");
    EXPECT_EQ(paths->vad_model, data / "modeles" / "ggml-silero-v5.1.2.bin");
    EXPECT_EQ(transcription_tools_bytes_missing(data, SpeechModel::Precis), 0u);

    // "rapide" needs the small model, which is not there.
    EXPECT_FALSE(transcription_tool_paths(data, SpeechModel::Rapide));
    // Everything but the small model is present, so its estimate alone remains.
    EXPECT_EQ(transcription_tools_bytes_missing(data, SpeechModel::Rapide), 190'085'487u);

    touch(llama_completion_path(data / "outils"));
    EXPECT_EQ(summary_engine_bytes_missing(data), 2'497'280'256u);
    touch(data / "modeles" / "Qwen3-4B-Q4_K_M.gguf");
    EXPECT_EQ(summary_engine_bytes_missing(data), 0u);
    // Once both files exist, the paths come back as the program path and the model path.
    EXPECT_EQ(summary_engine_paths(data),
              (SummaryEnginePaths{llama_completion_path(data / "outils"), data / "modeles" / "Qwen3-4B-Q4_K_M.gguf"}));
}
