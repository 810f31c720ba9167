// The tool manager's own work beside what bounds it: a checked download of
// 1 GiB over loopback HTTPS beside `curl -o` and SHA-256 alone on the same
// bytes, and the extraction of a large archive beside `bsdtar -xf` on the
// same archive (the counter "ratio": the extraction's time over bsdtar's).
// Run: build/morvela_bench --benchmark_filter='Download|Sha256|Extract'
#include "platform/process.h"
#include "support/https_test_server.h"
#include "support/temp_folder.h"
#include "tools/archive.h"
#include "tools/checked_download.h"
#include "tools/sha256.h"

#include <benchmark/benchmark.h>
#include <zip.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <random>
#include <stdexcept>
#include <tuple>

namespace fs = std::filesystem;

namespace {

constexpr size_t DOWNLOAD_BYTES = size_t{1} << 30;

const std::string& download_body()
{
    static const std::string body = [] {
        std::string bytes(DOWNLOAD_BYTES, '\0');
        std::mt19937_64 random(42);
        for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
            uint64_t value = random();
            std::memcpy(bytes.data() + i, &value, 8);
        }
        return bytes;
    }();
    return body;
}

void BM_DownloadToFile(benchmark::State& state)
{
    HttpsTestServer server;
    server.answer("/big", {.body = download_body(), .piece_bytes = 1 << 20});
    TempFolder temp;
    HttpClientSettings client = tools_http_agent(OverallLimit::None, server.addresses());
    for (auto _ : state) {
        auto file = download_to_file(client, {server.url("/big"), {}}, temp.path() / "big.part", DOWNLOAD_BYTES,
                                     DOWNLOAD_CAP_BYTES, nullptr);
        if (!file) {
            static std::string text;
            text = file.error().failure == DownloadFailure::Request ? file.error().request.text : file.error().text;
            state.SkipWithError(text.c_str());
            break;
        }
        fs::remove(temp.path() / "big.part");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * DOWNLOAD_BYTES));
}
BENCHMARK(BM_DownloadToFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The checked download beside `curl -o` alone on the same answer of the
// same server, one after the other in each iteration, so that the machine's
// load weighs on both alike. The figure to hold is the counter "ratio", the
// download's time over curl's (the goal is 1.05 at most).
void BM_DownloadAgainstCurl(benchmark::State& state)
{
    HttpsTestServer server;
    server.answer("/big", {.body = download_body(), .piece_bytes = 1 << 20});
    TempFolder temp;
    const fs::path ours_file = temp.path() / "big.part";
    const fs::path curl_file = temp.path() / "curl.bin";
    HttpClientSettings client = tools_http_agent(OverallLimit::None, server.addresses());
    using Clock = std::chrono::steady_clock;
    std::chrono::duration<double> ours{0};
    std::chrono::duration<double> curl{0};
    bool curl_first = false;
    for (auto _ : state) {
        auto run_ours = [&] {
            const auto start = Clock::now();
            auto file = download_to_file(client, {server.url("/big"), {}}, ours_file, DOWNLOAD_BYTES,
                                         DOWNLOAD_CAP_BYTES, nullptr);
            return std::make_pair(file.has_value(), Clock::now() - start);
        };
        auto run_curl = [&] {
            const auto start = Clock::now();
            SpawnOptions options;
            options.stdout_target = OutputTarget::Null;
            auto child = spawn_process("curl", {"-s", "-S", "-f", "--cacert", HttpsTestServer::ca_file().string(),
                                                "-o", curl_file.string(), server.url("/big")},
                                       options);
            const bool ok = child && child->wait() == 0;
            return std::make_pair(ok, Clock::now() - start);
        };
        // Each goes first every other time: writing a gigabyte just after
        // another one was deleted is not the same work.
        auto [curl_ok, curl_time] = curl_first ? run_curl() : std::make_pair(true, Clock::duration{});
        auto [ours_ok, ours_time] = run_ours();
        if (!curl_first)
            std::tie(curl_ok, curl_time) = run_curl();
        curl_first = !curl_first;
        if (!ours_ok || !curl_ok) {
            state.SkipWithError(!ours_ok ? "download failed" : "curl failed");
            break;
        }
        ours += ours_time;
        curl += curl_time;
        state.SetIterationTime(std::chrono::duration<double>(ours_time).count());
        fs::remove(ours_file);
        fs::remove(curl_file);
    }
    if (curl.count() > 0) {
        state.counters["curl_ms"] = curl.count() * 1000 / static_cast<double>(state.iterations());
        state.counters["ratio"] = ours.count() / curl.count();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * DOWNLOAD_BYTES));
}
BENCHMARK(BM_DownloadAgainstCurl)->Unit(benchmark::kMillisecond)->Iterations(6)->UseManualTime();

void BM_Sha256Alone(benchmark::State& state)
{
    const std::string& body = download_body();
    for (auto _ : state) {
        Sha256 hash;
        for (size_t at = 0; at < body.size(); at += DOWNLOAD_BLOCK_BYTES)
            hash.update(std::string_view(body).substr(at, DOWNLOAD_BLOCK_BYTES));
        benchmark::DoNotOptimize(hash.finish());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * DOWNLOAD_BYTES));
}
BENCHMARK(BM_Sha256Alone)->Unit(benchmark::kMillisecond)->Iterations(3);

// About 1 GB out of 3,000 files: a third random, the rest text-like,
// deflated at level 1 so that making it takes minutes, not tens. Made once
// in the temporary folder and kept for later runs.
const fs::path& large_archive()
{
    static const fs::path path = [] {
        fs::path archive = fs::temp_directory_path() / "morvela-bench-large.zip";
        std::error_code absent;
        if (fs::file_size(archive, absent) > 0 && !absent)
            return archive;
        fs::path partial = archive;
        partial += ".part";
        int error = 0;
        zip_t* zip = zip_open(partial.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (zip == nullptr)
            throw std::runtime_error("zip_open");
        std::mt19937_64 random(7);
        std::vector<std::string> contents;
        contents.reserve(3000);
        for (int i = 0; i < 3000; ++i) {
            std::string bytes(340'000, '\0');
            if (i % 3 == 0) {
                for (char& c : bytes)
                    c = static_cast<char>(random());
            } else {
                for (size_t at = 0; at < bytes.size(); ++at)
                    bytes[at] = "abcdefghij klmnop\n"[(at * 7 + i + (random() % 4 == 0)) % 18];
            }
            contents.push_back(std::move(bytes));
            zip_source_t* source = zip_source_buffer(zip, contents.back().data(), contents.back().size(), 0);
            std::string name = "top/dir" + std::to_string(i % 40) + "/file" + std::to_string(i) + ".dll";
            zip_int64_t index = zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
            zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
        }
        if (zip_close(zip) != 0)
            throw std::runtime_error("zip_close");
        fs::rename(partial, archive);
        return archive;
    }();
    return path;
}

// Seconds of wall time and of CPU time.
struct Cost {
    double wall_s = 0;
    double cpu_s = 0;
};

double cpu_seconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs `extract` into a fresh folder and measures it; `who` says whose CPU
// time counts (RUSAGE_SELF, or RUSAGE_CHILDREN for a program waited for).
template <typename Extract>
std::optional<Cost> measure_extraction(const fs::path& staging, int who, Extract extract)
{
    fs::remove_all(staging);
    sync(); // the previous round's writes are not this round's cost
    double cpu_before = cpu_seconds(who);
    auto start = std::chrono::steady_clock::now();
    bool done = extract();
    Cost cost{std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
              cpu_seconds(who) - cpu_before};
    fs::remove_all(staging);
    if (!done)
        return std::nullopt;
    return cost;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The extraction beside `bsdtar -xf` on the same archive, in alternating
// rounds (each goes first every other round). The counters "ratio" and
// "cpu_ratio" are the medians over rounds of its time over bsdtar's; the
// target is a ratio of 1.1 at most.
void BM_ExtractArchiveBesideBsdtar(benchmark::State& state)
{
    (void)large_archive(); // made before the clock runs
    TempFolder out;
    const fs::path staging = out.path() / "x.staging";
    auto ours = [&] { return prepare_staging_folder(staging) && extract_archive(large_archive(), staging); };
    auto bsdtar = [&] {
        fs::create_directories(staging);
        SpawnOptions options;
        options.stdout_target = OutputTarget::Null;
        auto child = spawn_process("bsdtar", {"-xf", large_archive().string(), "-C", staging.string()}, options);
        return child && child->wait() == 0;
    };
    std::vector<double> ratios, cpu_ratios;
    double reference_ms = 0;
    for (auto _ : state) {
        std::optional<Cost> own, reference;
        if (ratios.size() % 2 == 0) {
            own = measure_extraction(staging, RUSAGE_SELF, ours);
            reference = measure_extraction(staging, RUSAGE_CHILDREN, bsdtar);
        } else {
            reference = measure_extraction(staging, RUSAGE_CHILDREN, bsdtar);
            own = measure_extraction(staging, RUSAGE_SELF, ours);
        }
        if (!own || !reference) {
            state.SkipWithError(own ? "bsdtar failed (package libarchive-tools)" : "extraction failed");
            break;
        }
        state.SetIterationTime(own->wall_s);
        ratios.push_back(own->wall_s / reference->wall_s);
        cpu_ratios.push_back(own->cpu_s / reference->cpu_s);
        reference_ms += reference->wall_s * 1000;
    }
    if (ratios.empty())
        return;
    state.counters["ratio"] = median(ratios);
    state.counters["cpu_ratio"] = median(cpu_ratios);
    state.counters["bsdtar_ms"] = reference_ms / static_cast<double>(ratios.size());
}
BENCHMARK(BM_ExtractArchiveBesideBsdtar)->Unit(benchmark::kMillisecond)->Iterations(7)->UseManualTime();

} // namespace
