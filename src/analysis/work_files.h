// The files a transcription run writes in a video's working folder
// "<stem>.analyse", named in one place for the run that writes them and for
// the key check that clears them (results_key.h):
//
//     moi.wav                 a source's extracted track
//     moi.part.wav            the chunk in hand, given to whisper-cli
//     moi.part0003            a chunk's output base for whisper-cli (never a file)
//     moi.part0003.json       that chunk's whisper-cli result, reused by the next run
//     origine.txt             what the results were made from
//
// Two kinds of files in that folder are not the run's own and never removed
// by it: "moi.json" or "participants.json", a whole source placed there by
// the user and taken as it is whatever the key, and "consigne-resume.txt",
// the AI formatting's prompt.
//
//     const fs::path result = work / chunk_result_name(Source::Moi, 3);
//     if (is_run_file(entry.filename().string())) ...
//
// Names only; nothing here touches the disk. Any thread.
#pragma once

#include "analysis/source.h"

#include <cstddef>
#include <string>
#include <string_view>

// The key file.
inline constexpr std::string_view RESULTS_KEY_FILE = "origine.txt";

std::string extracted_track_name(Source source); // "moi.wav"
std::string chunk_wav_name(Source source);       // "moi.part.wav"
// The chunk's number on at least four digits: "moi.part0003".
std::string chunk_base_name(Source source, size_t index);
std::string chunk_result_name(Source source, size_t index); // "moi.part0003.json"
// The user's whole source, "moi.json"; the run reads it and never writes it.
std::string whole_source_name(Source source);

// Whether a name in the working folder is one the run writes: an extracted
// track, a chunk, a chunk result or the key.
bool is_run_file(std::string_view name);
