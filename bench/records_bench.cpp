// Reading a GitHub release answer of about 1 MB (a long release note and
// many assets with their uploader records), whole and as a stream.
#include "records/release.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Builds a release answer of about 1 MB: 1,000 asset objects, then a body of at least 400 KiB,
// plus top-level url, author and reactions fields.
std::string large_release_answer()
{
    std::string body;
    while (body.size() < 400 * 1024)
        body += "- Fixed a \\\"crash\\\" when the canvas is resized \\u00e9\\n";
    std::string assets;
    for (int i = 0; i < 1000; ++i) {
        std::string n = std::to_string(i);
        if (i > 0)
            assets += ",";
        // Each asset has a nested uploader object, a null label and a 64-character digest.
        assets += R"({"url":"https://api.github.com/repos/o/r/releases/assets/)" + n + R"(","id":)" + n +
                  R"(,"node_id":"RA_kwDOAbc)" + n + R"(","name":"OBS-Studio-31.1.)" + n +
                  R"(-Windows-x64.zip","label":null,"uploader":{"login":"github-actions[bot]","id":41898282,)"
                  R"("type":"Bot","site_admin":false},"content_type":"application/zip","state":"uploaded",)"
                  R"("size":)" + std::to_string(180000000 + i) + R"(,"digest":"sha256:)" + std::string(64, 'a') +
                  R"(","download_count":12345,"created_at":"2025-01-01T00:00:00Z",)"
                  R"("browser_download_url":"https://github.com/o/r/releases/download/31.1.2/OBS-Studio-)" + n +
                  R"(.zip"})";
    }
    // The body comes after the assets array, so a reader reaches it only after all 1,000 assets.
    std::string answer = R"({"url":"https://api.github.com/repos/o/r/releases/1","tag_name":"31.1.2",)"
                         R"("author":{"login":"someone","id":1},"assets":[)" +
                         assets + R"(],"body":")" + body + R"(","reactions":{"+1":3}})";
    return answer;
}

void read_whole(benchmark::State& state)
{
    const std::string answer = large_release_answer();
    for (auto _ : state) {
        auto release = deserialize_obs_release_slice(answer);
        if (!release)
            state.SkipWithError(release.error().c_str());
        benchmark::DoNotOptimize(release);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * answer.size()));
}

void read_streamed(benchmark::State& state)
{
    const std::string answer = large_release_answer();
    for (auto _ : state) {
        // Reset in each iteration, so every pass streams the answer from its first byte.
        size_t offset = 0;
        ByteSource source = [&](char* buffer, size_t capacity) -> std::expected<size_t, std::string> {
            // Hands out at most 16 KiB per call, even when the buffer is larger, and returns 0
            // once the answer is used up. A 4 KiB buffer gets 4 KiB; a 64 KiB buffer gets 16 KiB.
            size_t count = std::min({capacity, size_t{16 * 1024}, answer.size() - offset});
            std::memcpy(buffer, answer.data() + offset, count);
            offset += count;
            return count;
        };
        auto release = deserialize_obs_release_reader(source);
        if (!release)
            state.SkipWithError(release.error().c_str());
        benchmark::DoNotOptimize(release);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * answer.size()));
}

} // namespace

BENCHMARK(read_whole)->Unit(benchmark::kMillisecond);
BENCHMARK(read_streamed)->Unit(benchmark::kMillisecond);
