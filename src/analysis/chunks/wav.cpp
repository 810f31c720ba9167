/*
 * Cuts a 16-bit PCM WAV track into pieces. read_wav_data finds where the samples start and how
 * many bytes they take. nominal_chunk_samples picks a piece length, and plan_chunks steps through
 * the track by that length, asking a cut function for each boundary; quiet_split_for_plan answers
 * with the quietest point near the target, found by find_quiet_split. write_chunk_wav then copies
 * each planned span into its own file behind a freshly built header. Sample positions become byte
 * offsets by doubling, since every sample takes two bytes.
 */
#include "analysis/chunks/wav.h"

#include "platform/os_error.h"
#include "platform/output_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

namespace {

// Counts are in samples at 16,000 a second. A target is searched up to 8 s either side, in 0.1 s
// frames.
constexpr uint64_t quiet_window_samples = 128'000; // 8 s on each side of the target
constexpr uint64_t quiet_frame_samples = 1'600;    // 0.1 s
// 28,832,000 bytes at 32,000 bytes a second is 901 s. Tracks this long or longer get fixed 300 s
// pieces.
constexpr uint64_t long_track_bytes = 28'832'000;  // 901 s
constexpr uint64_t long_track_chunk_samples = 4'800'000; // 300 s
constexpr size_t copy_block_bytes = 64 * 1024;

const std::string not_wav_text = "Ce n'est pas un fichier WAV.";
const std::string no_data_text = "Aucune donnée audio dans ce fichier WAV.";
const std::string early_end_text = "Fin de fichier inattendue.";

uint32_t read_u32_le(const char* bytes)
{
    // The bytes are read as unsigned, so a high bit does not sign-extend into the upper bytes.
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16
        | static_cast<uint32_t>(b[3]) << 24;
}

void append_u32_le(std::string& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void append_u16_le(std::string& out, uint16_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

// Fills the whole buffer from `offset`, or fails: a file that ends first is
// an error too.
std::expected<void, std::string> read_exact_at(const InputFile& file, uint64_t offset, std::span<char> buffer)
{
    auto got = file.read_at(offset, buffer);
    if (!got)
        return std::unexpected(os_error_text(got.error()));
    // read_at may return fewer bytes than asked; here any short read is an error.
    if (*got < buffer.size())
        return std::unexpected(early_end_text);
    return {};
}

} // namespace

std::expected<WavLocation, std::string> read_wav_data(const InputFile& file)
{
    auto size = file.size();
    if (!size)
        return std::unexpected(os_error_text(size.error()));
    const uint64_t file_size = *size;

    std::array<char, 12> riff{};
    if (auto read = read_exact_at(file, 0, riff); !read)
        return std::unexpected(read.error());
    // Only the "RIFF" and "WAVE" tags are checked; the RIFF size field at offset 4 is ignored.
    if (std::memcmp(riff.data(), "RIFF", 4) != 0 || std::memcmp(riff.data() + 8, "WAVE", 4) != 0)
        return std::unexpected(not_wav_text);

    uint64_t position = 12;
    while (true) {
        std::array<char, 8> header{};
        if (auto read = read_exact_at(file, position, header); !read)
            return std::unexpected(read.error());
        position += header.size();
        const uint64_t declared = read_u32_le(header.data() + 4);
        if (std::memcmp(header.data(), "data", 4) == 0) {
            // The declared size is clamped to what the file really holds. For example, data
            // starting at 44 in a 1,000-byte file that declares 2,000 bytes gives 956.
            const uint64_t available = file_size > position ? file_size - position : 0;
            return WavLocation{position, std::min(declared, available)};
        }
        // A chunk with an odd size, such as 5, is followed by one padding byte, so 6 bytes are
        // skipped.
        position += declared + (declared & 1); // chunks are padded to an even size
        if (position >= file_size)
            return std::unexpected(no_data_text);
    }
}

std::expected<uint64_t, std::string> find_quiet_split(const InputFile& file, uint64_t data_offset,
                                                      uint64_t total_samples, uint64_t target)
{
    // Example: with a target of 200,000 in 1,000,000 samples, the window is 72,000 to 328,000,
    // which is 160 frames. Within 128,000 samples of the end, the window runs to the end.
    const uint64_t lo = std::min(target > quiet_window_samples ? target - quiet_window_samples : 0, total_samples);
    const uint64_t hi = target >= total_samples || total_samples - target <= quiet_window_samples
        ? total_samples
        : target + quiet_window_samples;
    // If the window cannot hold even one whole frame, the target itself is returned, clamped to
    // the track.
    if (hi <= lo + quiet_frame_samples)
        return std::min(total_samples, target);

    std::vector<char> bytes((hi - lo) * 2);
    if (auto read = read_exact_at(file, data_offset + lo * 2, bytes); !read)
        return std::unexpected(read.error());

    // A partial frame at the window's end is not scored.
    const uint64_t frames = (hi - lo) / quiet_frame_samples;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    uint64_t best_frame = 0;
    uint64_t best_energy = std::numeric_limits<uint64_t>::max();
    for (uint64_t frame = 0; frame < frames; ++frame) {
        // At most 1600 × 32768², which fits in 64 bits.
        uint64_t energy = 0;
        const unsigned char* sample = data + frame * quiet_frame_samples * 2;
        for (uint64_t i = 0; i < quiet_frame_samples; ++i, sample += 2) {
            // Rebuilds each signed little-endian sample before squaring it.
            const auto value = static_cast<int64_t>(static_cast<int16_t>(sample[0] | sample[1] << 8));
            energy += static_cast<uint64_t>(value * value);
        }
        // Because the comparison is strict, the earliest of equally quiet frames wins.
        if (energy < best_energy) {
            best_energy = energy;
            best_frame = frame;
        }
    }
    // Returns the middle of the quietest frame. For example, frame 3 from 72,000 gives 72,000 +
    // 4,800 + 800 = 77,600.
    return lo + best_frame * quiet_frame_samples + quiet_frame_samples / 2;
}

uint64_t quiet_split_for_plan(const InputFile& file, const WavLocation& wav, uint64_t target)
{
    // If the read fails, the cut falls back to the target itself, so the plan still goes on.
    return find_quiet_split(file, wav.data_offset, wav.data_bytes / 2, target).value_or(target);
}

std::optional<uint64_t> nominal_chunk_samples(uint64_t data_bytes)
{
    // Fewer than two bytes hold no whole sample.
    if (data_bytes < 2)
        return std::nullopt;
    if (data_bytes < long_track_bytes)
        return std::max<uint64_t>(1, data_bytes / (wav_samples_per_second * 2)) * wav_samples_per_second;
    return long_track_chunk_samples;
}

std::vector<ChunkSpan> plan_chunks(uint64_t total_samples, uint64_t nominal_samples,
                                   const std::function<uint64_t(uint64_t target)>& cut)
{
    const uint64_t total = total_samples;
    if (nominal_samples == 0)
        return {{0, total}};
    // A nominal length of one sample would allow empty pieces without end.
    const uint64_t half = std::max<uint64_t>(1, nominal_samples / 2);
    std::vector<ChunkSpan> plan;
    uint64_t previous = 0;
    uint64_t target = nominal_samples;
    // A remainder of half a piece or less joins the last piece instead of becoming its own.
    while ((target >= total ? 0 : total - target) > half) {
        uint64_t c = cut(target);
        // Each piece is kept at least half a nominal long, and at least half a nominal is left
        // after it.
        if (c < previous + half)
            c = previous + half;
        if (c > total - half)
            c = total - half;
        plan.push_back({previous, c});
        previous = c;
        // The next target is counted from the real cut, so pieces keep close to the nominal
        // length.
        target = c + nominal_samples;
    }
    plan.push_back({previous, total});
    return plan;
}

std::string chunk_wav_header(uint64_t data_bytes)
{
    // The size is capped so that size + 36 still fits the 32-bit RIFF field.
    const auto size = static_cast<uint32_t>(std::min<uint64_t>(data_bytes, std::numeric_limits<uint32_t>::max() - 36));
    std::string header;
    header.reserve(wav_header_bytes);
    header += "RIFF";
    append_u32_le(header, size + 36);
    header += "WAVEfmt ";
    append_u32_le(header, 16);     // format block size
    append_u16_le(header, 1);      // PCM
    append_u16_le(header, 1);      // channels
    append_u32_le(header, 16'000); // samples per second
    append_u32_le(header, 32'000); // bytes per second
    append_u16_le(header, 2);      // bytes per sample frame
    append_u16_le(header, 16);     // bits per sample
    header += "data";
    append_u32_le(header, size);
    return header;
}

std::expected<void, std::string> write_chunk_wav(const InputFile& file, uint64_t data_offset, uint64_t start,
                                                 uint64_t end, const std::filesystem::path& output)
{
    // When end is at or before start, only the header is written.
    const uint64_t data_bytes = end > start ? (end - start) * 2 : 0;
    auto out = OutputFile::create(output);
    if (!out)
        return std::unexpected(os_error_text(out.error()));
    if (auto written = out->write(chunk_wav_header(data_bytes)); !written)
        return std::unexpected(os_error_text(written.error()));

    std::vector<char> block(copy_block_bytes);
    uint64_t offset = data_offset + start * 2;
    // The span is copied in 64 KiB blocks rather than read whole.
    for (uint64_t left = data_bytes; left > 0;) {
        const size_t size = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
        std::span<char> piece(block.data(), size);
        if (auto read = read_exact_at(file, offset, piece); !read)
            return std::unexpected(read.error());
        if (auto written = out->write(std::string_view(piece.data(), piece.size())); !written)
            return std::unexpected(os_error_text(written.error()));
        offset += size;
        left -= size;
    }
    // Closing can fail after every write has succeeded, so its error is reported too.
    if (auto closed = out->close(); !closed)
        return std::unexpected(os_error_text(closed.error()));
    return {};
}
