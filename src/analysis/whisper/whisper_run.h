// One whisper-cli run over one chunk of audio: the child process, its
// progress lines and its JSON result file.
//
//   auto json = run_whisper(whisper_cli, build_whisper_args(...), prefix + ".json", cancel,
//                           parse_whisper_progress, [&](std::uint8_t percent) { ...overall percent... });
//   if (!json)
//       return std::unexpected(json.error());
//   auto segments = read_whisper_json(*json, source);
//
// whisper-cli runs hidden at idle priority, standard input on the null
// device, standard output discarded. A reader thread pumps its error output
// line by line into a channel (bytes that are not UTF-8 replaced, the pipe
// always read to its end, so whisper-cli never dies of SIGPIPE); this
// thread handles every queued line, and only when none is waiting looks at
// the cancel flag and at the child, every 200 ms. Progress lines go to the
// percent callback; the last 8 other non-blank lines are kept for the
// failure text. Blocks the calling job thread; both callbacks run on it.
#pragma once

#include "sync/cancel_flag.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reads a progress line ("... progress =  42%") into its number.
using WhisperProgressParser = std::function<std::optional<std::uint8_t>(std::string_view line)>;
// Told each percentage whisper-cli reports for the chunk in hand (0 to 255, as printed).
using WhisperPercentSink = std::function<void(std::uint8_t percent)>;

// Runs whisper-cli with `args` (the output prefix among them) and gives the
// bytes of the JSON file it wrote at `json_path`, unchecked: the JSON reader
// decodes them. A file already at `json_path` is removed first, so that only
// this run's own result can be read back. Errors:
// - "whisper.cpp ne démarre pas : <system error>";
// - "Transcription annulée." (whisper-cli killed and waited for);
// - "whisper.cpp s'est arrêté avec une erreur : <kept lines joined by " | ">"
//   for a non-zero exit code or a death by signal;
// - "<json_path> : <system error>" when whisper-cli exited 0 without a
//   readable result (it does so on an unknown option or unreadable audio).
[[nodiscard]] std::expected<std::string, std::string> run_whisper(const std::filesystem::path& whisper_cli,
                                                                  const std::vector<std::string>& args,
                                                                  const std::filesystem::path& json_path,
                                                                  const CancelFlag& cancel,
                                                                  const WhisperProgressParser& parse_progress,
                                                                  const WhisperPercentSink& on_percent);
