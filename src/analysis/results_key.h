// What the results kept in a video's working folder were made from, so that
// a run reuses them only when it would make the same ones again.
//
//     auto key = results_key_text(video, sources, speech_model_file(small_model), vocabulary);
//     if (!key) return std::unexpected(key.error());
//     if (auto claimed = claim_working_folder(work, *key); !claimed) return std::unexpected(claimed.error());
//     ...reuse what the folder holds...
//
// A run that stopped halfway leaves its chunk results for the next run on
// the same video. Another speech model, another vocabulary, another track or
// filter, or another video under the same stem ("cours.mp4" and "cours.mkv"
// share "cours.analyse", and a recording can be replaced by a new one of the
// same name) would make other results: the key file tells them apart. It is
// written before the first result and checked before any reuse; a folder
// without it holds results of unknown origin, which are never taken. Only the
// run's own files go with a key (work_files.h): a whole source placed by the
// user, or the AI formatting's prompt, was made by no run, so no key vouches
// for or against it.
//
// Blocks on the disk; the transcription job's thread.
#pragma once

#include "analysis/source.h"
#include "analysis/work_files.h"

#include <array>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The key of a run: the video's file name, size and modification time, each
// source's track and filter, the speech model's file name and the
// vocabulary. Fails with the video's path and the system's text when its
// size or time cannot be read.
[[nodiscard]] std::expected<std::string, std::string>
results_key_text(const std::filesystem::path& video, const std::array<SourceSpec, 2>& sources,
                 std::string_view speech_model, const std::optional<std::string>& vocabulary);

// Keeps the run's results in the working folder when its key file (a regular
// file, not a link) holds `key`, removing only links found at names the run
// writes, which the run would otherwise write through; otherwise removes the
// run's own files from it (is_run_file), leaving every other entry, and
// writes `key` there. A link is removed, never followed. A working folder that is not a real
// folder (a link to one included) is refused with a sentence naming it:
// nothing is read, removed or written through it. Fails with a path and the
// system's text when an entry cannot be removed or the key written: the run
// must not then reuse or add anything.
[[nodiscard]] std::expected<void, std::string> claim_working_folder(const std::filesystem::path& work,
                                                                    std::string_view key);

// Makes way for a file the run is about to write in its working folder (an
// extracted track, a chunk): whatever file or link stands at that name is
// removed, so that the write makes a new file and no byte reaches a file
// that has another name too (a hard link to one of the user's files). A
// folder at that name is left for the write to fail on. Fails with the path
// and the system's text when the name cannot be freed.
[[nodiscard]] std::expected<void, std::string> free_run_name(const std::filesystem::path& file);
