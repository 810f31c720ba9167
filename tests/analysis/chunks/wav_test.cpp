#include "analysis/chunks/wav.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

void append_u32(std::string& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

std::string chunk(std::string_view id, std::string_view body, bool pad = true)
{
    std::string out(id);
    append_u32(out, static_cast<uint32_t>(body.size()));
    out += body;
    if (pad && body.size() % 2 == 1)
        out += '\0';
    return out;
}

std::string fmt_chunk()
{
    std::string body;
    for (uint16_t v : {uint16_t{1}, uint16_t{1}}) {
        body.push_back(static_cast<char>(v));
        body.push_back(0);
    }
    append_u32(body, 16000);
    append_u32(body, 32000);
    body += std::string("\x02\x00\x10\x00", 4);
    return chunk("fmt ", body);
}

std::string samples_bytes(const std::vector<int16_t>& samples)
{
    std::string out;
    for (int16_t s : samples) {
        out.push_back(static_cast<char>(s & 0xFF));
        out.push_back(static_cast<char>((s >> 8) & 0xFF));
    }
    return out;
}

// A WAV laid out as FFmpeg 5.1 writes it: fmt, a 26-byte LIST chunk, then data.
std::string ffmpeg_like_wav(const std::string& data)
{
    std::string body = "WAVE" + fmt_chunk() + chunk("LIST", std::string("INFOISFT\x0e\x00\x00\x00Lavf59.27.100\x00", 26))
        + chunk("data", data);
    std::string out = "RIFF";
    append_u32(out, static_cast<uint32_t>(body.size()));
    return out + body;
}

InputFile open_file(const fs::path& path)
{
    auto file = InputFile::open(path);
    EXPECT_TRUE(file) << path;
    return std::move(*file);
}

uint64_t read_u32_at(const std::string& bytes, size_t offset)
{
    uint64_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[offset + static_cast<size_t>(i)]);
    return value;
}

TEST(ReadWavData, FindsTheDataChunkBehindOtherChunks)
{
    TempFolder temp;
    const std::string data = samples_bytes({1, -2, 3, -4});
    struct Case {
        const char* name;
        std::string bytes;
        WavLocation expected;
    };
    const std::string odd = "RIFF" + std::string(4, '\0') + "WAVE" + chunk("junk", "abc") + chunk("data", data);
    std::string cut = "RIFF" + std::string(4, '\0') + "WAVE" + fmt_chunk() + "data";
    append_u32(cut, 1'000'000);
    cut += data;
    const Case cases[] = {
        {"ffmpeg", ffmpeg_like_wav(data), {78, 8}},
        // An odd-sized chunk is followed by a pad byte.
        {"odd", odd, {12 + 8 + 4 + 8, 8}},
        // A declared length past the end of the file is cut to the file.
        {"cut", cut, {44, 8}},
    };
    for (const Case& c : cases) {
        const fs::path path = temp.path() / (std::string(c.name) + ".wav");
        write_file_text(path, c.bytes);
        InputFile file = open_file(path);
        auto wav = read_wav_data(file);
        ASSERT_TRUE(wav) << c.name << ": " << wav.error();
        EXPECT_EQ(*wav, c.expected) << c.name;
    }
}

TEST(ReadWavData, RefusesFilesWithoutSamples)
{
    TempFolder temp;
    struct Case {
        const char* name;
        std::string bytes;
        std::string error;
    };
    const Case cases[] = {
        {"text", std::string("RIFX\0\0\0\0WAVEdata", 16), "Ce n'est pas un fichier WAV."},
        {"avi", std::string("RIFF\0\0\0\0AVI data\0\0\0\0", 20), "Ce n'est pas un fichier WAV."},
        {"nodata", "RIFF" + std::string(4, '\0') + "WAVE" + fmt_chunk(), "Aucune donnée audio dans ce fichier WAV."},
        // The file ends inside a chunk header: a read failure.
        {"short", "RIFF" + std::string(4, '\0') + "WAVEfmt ", "Fin de fichier inattendue."},
        {"empty", "", "Fin de fichier inattendue."},
    };
    for (const Case& c : cases) {
        const fs::path path = temp.path() / (std::string(c.name) + ".wav");
        write_file_text(path, c.bytes);
        InputFile file = open_file(path);
        auto wav = read_wav_data(file);
        ASSERT_FALSE(wav) << c.name;
        EXPECT_EQ(wav.error(), c.error) << c.name;
    }
}

TEST(NominalChunkSamples, WholeTrackBelow901Seconds)
{
    EXPECT_EQ(nominal_chunk_samples(0), std::nullopt);
    EXPECT_EQ(nominal_chunk_samples(1), std::nullopt);
    EXPECT_EQ(nominal_chunk_samples(2), 16'000u);
    EXPECT_EQ(nominal_chunk_samples(2'000'000), 62u * 16'000);
    EXPECT_EQ(nominal_chunk_samples(28'800'000), 900u * 16'000); // 900 s: one chunk
    EXPECT_EQ(nominal_chunk_samples(28'831'998), 900u * 16'000);
    EXPECT_EQ(nominal_chunk_samples(28'832'000), 4'800'000u); // 901 s: 300 s chunks
}

TEST(PlanChunks, CutsNearEachNominalBoundary)
{
    auto at_target = [](uint64_t target) { return target; };
    // 62.5 s: the remainder of 8,000 samples is not above half a chunk.
    const uint64_t short_total = 1'000'000;
    EXPECT_EQ(plan_chunks(short_total, *nominal_chunk_samples(short_total * 2), at_target),
              (std::vector<ChunkSpan>{{0, 1'000'000}}));
    // 900 s is one chunk whatever the cut callback says.
    EXPECT_EQ(plan_chunks(14'400'000, *nominal_chunk_samples(28'800'000), at_target),
              (std::vector<ChunkSpan>{{0, 14'400'000}}));
    // Cuts are kept at least half a chunk from the previous cut and from the end.
    auto too_early = [](uint64_t) { return uint64_t{0}; };
    EXPECT_EQ(plan_chunks(1000, 100, too_early).front(), (ChunkSpan{0, 50}));
    auto too_late = [](uint64_t target) { return target + 10'000; };
    const std::vector<ChunkSpan> late = plan_chunks(1000, 400, too_late);
    EXPECT_EQ(late, (std::vector<ChunkSpan>{{0, 800}, {800, 1000}}));
    // A degenerate nominal length still ends.
    EXPECT_EQ(plan_chunks(5, 1, too_early).back().end, 5u);
    EXPECT_EQ(plan_chunks(7, 0, at_target), (std::vector<ChunkSpan>{{0, 7}}));
}

TEST(PlanChunks, SilentTrackOf901SecondsCutsAtTheFirstFrameOfEachWindow)
{
    TempFolder temp;
    const fs::path path = temp.path() / "moi.wav";
    const uint64_t total = 14'416'000;
    // Silence without writing 28 MB: the samples are a hole in the file.
    write_file_text(path, ffmpeg_like_wav(""));
    std::string header = read_file_text(path);
    for (int i = 0; i < 4; ++i)
        header[74 + static_cast<size_t>(i)] = static_cast<char>(((total * 2) >> (8 * i)) & 0xFF);
    write_file_text(path, header);
    fs::resize_file(path, 78 + total * 2);

    InputFile file = open_file(path);
    auto wav = read_wav_data(file);
    ASSERT_TRUE(wav) << wav.error();
    ASSERT_EQ(wav->data_bytes, total * 2);
    const uint64_t nominal = *nominal_chunk_samples(wav->data_bytes);
    const std::vector<ChunkSpan> plan
        = plan_chunks(total, nominal, [&](uint64_t target) { return quiet_split_for_plan(file, *wav, target); });
    EXPECT_EQ(plan, (std::vector<ChunkSpan>{{0, 4'672'800}, {4'672'800, 9'345'600}, {9'345'600, 14'416'000}}));
}

TEST(FindQuietSplit, PicksTheMiddleOfTheQuietestFrame)
{
    TempFolder temp;
    const fs::path path = temp.path() / "track.wav";
    // 40 s of a loud square wave with two equally quiet frames and one
    // quieter frame farther than 8 s from the target.
    const uint64_t total = 40 * 16'000;
    std::vector<int16_t> samples(total);
    for (uint64_t i = 0; i < total; ++i)
        samples[i] = (i % 2 == 0) ? 20'000 : -20'000;
    auto quiet = [&](uint64_t first, int16_t level) {
        for (uint64_t i = first; i < first + 1600; ++i)
            samples[i] = level;
    };
    quiet(17 * 16'000, 100); // 17 s: quiet
    quiet(23 * 16'000, 100); // 23 s: as quiet, later: loses the tie
    quiet(5 * 16'000, 0);    // 5 s: silent but outside the window of a 20 s target
    write_file_text(path, ffmpeg_like_wav(samples_bytes(samples)));

    InputFile file = open_file(path);
    auto wav = read_wav_data(file);
    ASSERT_TRUE(wav);
    auto split = find_quiet_split(file, wav->data_offset, total, 20 * 16'000);
    ASSERT_TRUE(split) << split.error();
    EXPECT_EQ(*split, 17u * 16'000 + 800);

    // A window too narrow for one frame returns the target, capped to the total.
    EXPECT_EQ(find_quiet_split(file, wav->data_offset, 1000, 900).value(), 900u);
    EXPECT_EQ(find_quiet_split(file, wav->data_offset, 1000, 5000).value(), 1000u);
    // Reading past the file's end fails, and the plan's callback falls back to the target.
    auto past = find_quiet_split(file, wav->data_offset, total * 4, total * 3);
    EXPECT_FALSE(past);
    WavLocation longer = *wav;
    longer.data_bytes = total * 8;
    EXPECT_EQ(quiet_split_for_plan(file, longer, total * 3), total * 3);
}

TEST(WriteChunkWav, WritesAPlainHeaderAndTheSamples)
{
    TempFolder temp;
    const fs::path source_path = temp.path() / "participants.wav";
    std::vector<int16_t> samples(20'000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(i * 7);
    const std::string data = samples_bytes(samples);
    write_file_text(source_path, ffmpeg_like_wav(data));
    InputFile file = open_file(source_path);
    auto wav = read_wav_data(file);
    ASSERT_TRUE(wav);

    const fs::path part = temp.path() / "participants.part.wav";
    write_file_text(part, std::string(100'000, 'x')); // replaced
    ASSERT_TRUE(write_chunk_wav(file, wav->data_offset, 0, 16'000, part));
    const std::string written = read_file_text(part);
    ASSERT_EQ(written.size(), 32'044u);
    EXPECT_EQ(read_u32_at(written, 4), 32'036u);
    EXPECT_EQ(written.substr(0, 44), chunk_wav_header(32'000));
    EXPECT_EQ(written.substr(44), data.substr(0, 32'000));
    const std::string expected_header = std::string("RIFF\x24\x7d\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00"
                                                    "\x80\x3e\x00\x00\x00\x7d\x00\x00\x02\x00\x10\x00" "data\x00\x7d\x00\x00",
                                                    44);
    EXPECT_EQ(written.substr(0, 44), expected_header);

    // A later piece, longer than one copy block.
    ASSERT_TRUE(write_chunk_wav(file, wav->data_offset, 3'000, 20'000, part));
    EXPECT_EQ(read_file_text(part).substr(44), data.substr(6'000));

    // A piece past the end of the samples fails with the system's text.
    auto past = write_chunk_wav(file, wav->data_offset, 0, 60'000, part);
    EXPECT_FALSE(past);
    auto nowhere = write_chunk_wav(file, wav->data_offset, 0, 10, temp.path() / "absent" / "x.wav");
    ASSERT_FALSE(nowhere);
    EXPECT_NE(nowhere.error().find("No such file"), std::string::npos) << nowhere.error();
}

} // namespace
