// Where each external piece of the transcription and of the AI formatting
// lives under the data folder, where it comes from, and whether it is there.
//
//     if (auto paths = transcription_tool_paths(data_dir, model))
//         run(paths->whisper_exe, ...);                      // everything present
//     else
//         show(format_size(transcription_tools_bytes_missing(data_dir, model)));   // text/number_text.h
//
// Presence reads metadata only (a regular file, links followed), never the
// content: an installed file was checked when it was downloaded and is
// trusted afterwards. Path arithmetic and at most four metadata queries per
// call, so the interface thread may call these while it draws.
#pragma once

#include "session/kinds.h"
#include "tools/http.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The progress labels of the pieces.
inline constexpr std::string_view FFMPEG_LABEL = "FFmpeg (extraction des pistes audio)";
inline constexpr std::string_view WHISPER_LABEL = "whisper.cpp (reconnaissance vocale)";
inline constexpr std::string_view SPEECH_MODEL_LABEL = "Modèle de reconnaissance vocale";
inline constexpr std::string_view VOICE_DETECTOR_LABEL = "Détecteur de voix";
inline constexpr std::string_view LLAMA_LABEL = "Moteur d'IA locale (llama.cpp)";
inline constexpr std::string_view LANGUAGE_MODEL_LABEL = "Modèle de langage (Qwen3-4B)";

// Folder names under the data folder and under its "outils".
inline constexpr std::string_view TOOLS_FOLDER = "outils";
inline constexpr std::string_view MODELS_FOLDER = "modeles";
inline constexpr std::string_view FFMPEG_FOLDER = "ffmpeg";
inline constexpr std::string_view WHISPER_FOLDER = "whisper";
inline constexpr std::string_view LLAMA_FOLDER = "llm";

// Model file names; the speech models' are in their rows
// (ServiceAddresses::speech_models, tools/http.h).
inline constexpr std::string_view VOICE_DETECTOR_FILE = "ggml-silero-v5.1.2.bin";
inline constexpr std::string_view LANGUAGE_MODEL_FILE = "Qwen3-4B-Q4_K_M.gguf";

// The pinned llama.cpp build.
inline constexpr std::string_view LLAMA_ARCHIVE_NAME = "llama-b12167-bin-win-cpu-x64.zip";

// Estimates of the archives whose size only their release records give.
inline constexpr uint64_t FFMPEG_ESTIMATE_BYTES = 170'000'000;
inline constexpr uint64_t WHISPER_ESTIMATE_BYTES = 9'000'000;

struct TranscriptionToolPaths {
    std::filesystem::path ffmpeg_exe;
    std::filesystem::path whisper_exe;
    std::filesystem::path speech_model;
    std::filesystem::path vad_model;

    bool operator==(const TranscriptionToolPaths&) const = default;
};

struct SummaryEnginePaths {
    std::filesystem::path engine_exe;
    std::filesystem::path language_model;

    bool operator==(const SummaryEnginePaths&) const = default;
};

// <tools>/ffmpeg/bin/ffmpeg(.exe); every FFmpeg location derives from it.
std::filesystem::path ffmpeg_path(const std::filesystem::path& tools_dir);
// <tools>/whisper/whisper-cli(.exe)
std::filesystem::path whisper_cli_path(const std::filesystem::path& tools_dir);
// <tools>/llm/llama-completion(.exe)
std::filesystem::path llama_completion_path(const std::filesystem::path& tools_dir);
// The speech model's file name, from its row.
std::string_view speech_model_file(SpeechModel model);

// The four pieces, tested in the order FFmpeg, whisper-cli, speech model,
// voice detector; none as soon as one is absent.
std::optional<TranscriptionToolPaths> transcription_tool_paths(const std::filesystem::path& data_dir,
                                                               SpeechModel model);
// llama-completion, then the language model.
std::optional<SummaryEnginePaths> summary_engine_paths(const std::filesystem::path& data_dir);

// Bytes still to download: the estimates above for FFmpeg and whisper.cpp,
// the exact catalogue sizes for the models.
uint64_t transcription_tools_bytes_missing(const std::filesystem::path& data_dir, SpeechModel model);
uint64_t summary_engine_bytes_missing(const std::filesystem::path& data_dir);

// The addresses of the catalogue's sources on the given services.
std::string ffmpeg_release_url(const ServiceAddresses& addresses);
std::string whisper_releases_url(const ServiceAddresses& addresses);
std::string speech_model_url(const ServiceAddresses& addresses, SpeechModel model);
std::string voice_detector_url(const ServiceAddresses& addresses);
std::string llama_archive_url(const ServiceAddresses& addresses);
std::string language_model_url(const ServiceAddresses& addresses);
// The chosen speech model's row. Every model has its row: a model without
// one takes the first row.
const SpeechModelFile& speech_model_row(const ServiceAddresses& addresses, SpeechModel model);
