// Cutting an extracted track into the pieces whisper-cli transcribes.
//
// The track is the WAV that the extraction writes: 16,000 samples a second,
// one channel, signed 16-bit little-endian samples, so a second is 32,000
// bytes and a sample 2. Each cut falls in the quietest tenth of a second
// within 8 s of its nominal place, and each piece is written as a WAV of its
// own with a plain 44-byte header.
//
//     auto file = InputFile::open(track_wav);
//     auto wav = read_wav_data(*file);
//     std::optional<uint64_t> nominal = nominal_chunk_samples(wav->data_bytes);
//     auto plan = plan_chunks(wav->data_bytes / 2, *nominal, [&](uint64_t target) {
//         return quiet_split_for_plan(*file, *wav, target);
//     });
//     for (const ChunkSpan& chunk : plan)
//         write_chunk_wav(*file, wav->data_offset, chunk.start, chunk.end, part_wav);
//
// Failures are ready texts: French sentences for a file that is not a WAV,
// the system's own text for input and output errors (the caller puts the
// path in front). Any thread; one thread per open file at a time.
#pragma once

#include "platform/input_file.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

inline constexpr uint64_t wav_samples_per_second = 16'000;
inline constexpr uint64_t wav_header_bytes = 44;

// Where the samples are: the offset of the first one (just after the "data"
// chunk's header) and their length in bytes.
struct WavLocation {
    uint64_t data_offset = 0;
    uint64_t data_bytes = 0;

    bool operator==(const WavLocation&) const = default;
};

// One planned piece, in sample indexes: start included, end excluded.
struct ChunkSpan {
    uint64_t start = 0;
    uint64_t end = 0;

    bool operator==(const ChunkSpan&) const = default;
};

// Finds the "data" chunk of a RIFF/WAVE file, walking the chunks before it
// (FFmpeg writes a LIST chunk there). A declared length that passes the end
// of the file is cut to the file.
[[nodiscard]] std::expected<WavLocation, std::string> read_wav_data(const InputFile& file);

// The middle of the quietest 0.1 s frame within 8 s of `target` (earliest on
// equal energies); `target`, capped to the total, when the window holds no
// whole frame. Reads only that window.
[[nodiscard]] std::expected<uint64_t, std::string> find_quiet_split(const InputFile& file, uint64_t data_offset,
                                                                    uint64_t total_samples, uint64_t target);

// The cut callback of plan_chunks over one file: find_quiet_split, or the
// target itself when the search fails.
uint64_t quiet_split_for_plan(const InputFile& file, const WavLocation& wav, uint64_t target);

// The nominal piece length in samples for `data_bytes` of samples: the whole
// track below 901 s (in whole seconds, at least one), 300 s from there on;
// nothing when there is not even one sample.
std::optional<uint64_t> nominal_chunk_samples(uint64_t data_bytes);

// The pieces of `total_samples`: cuts near every nominal length, placed by
// `cut` and kept at least half a nominal length from the previous cut and
// from the end, so the last piece holds up to about 1.5 nominal lengths.
std::vector<ChunkSpan> plan_chunks(uint64_t total_samples, uint64_t nominal_samples,
                                   const std::function<uint64_t(uint64_t target)>& cut);

// The 44-byte header of a piece of `data_bytes` bytes of samples.
std::string chunk_wav_header(uint64_t data_bytes);

// Writes samples [start, end) of the track as a WAV of its own at `output`,
// replacing a file there.
[[nodiscard]] std::expected<void, std::string> write_chunk_wav(const InputFile& file, uint64_t data_offset,
                                                               uint64_t start, uint64_t end,
                                                               const std::filesystem::path& output);
