#include "support/tool_fixtures.h"

#include "platform/tool_programs.h"
#include "tools/catalogue.h"
#include "tools/sha256.h"

std::string sha256_hex_of(std::string_view bytes)
{
    Sha256 hash;
    hash.update(bytes);
    // Both the asset digests and the model pins come from this, so each matches the bytes that are
    // served.
    return sha256_hex(hash.finish());
}

ToolsSetup loopback_tools_setup(const HttpsTestServer& server)
{
    ToolsSetup setup;
    setup.addresses = server.addresses();
    // Fixed owner names give known release paths; for example, serve_ffmpeg_release(server,
    // "builder") serves under this owner.
    setup.addresses.ffmpeg_builds_owner = "builder";
    setup.addresses.whisper_models_owner = "modeller";
    setup.stall_limit = std::chrono::seconds(2);
    setup.source = ToolSource::ReleaseArchives;
    setup.local.reset();
    return setup;
}

Asset served_asset(HttpsTestServer& server, const std::string& path, const std::string& name,
                   const std::string& bytes)
{
    server.answer(path, {.body = bytes});
    // The digest is "sha256:" followed by the hex hash, and the size is the byte count of the
    // body.
    return Asset{name, server.url(path), bytes.size(), "sha256:" + sha256_hex_of(bytes)};
}

std::string model_stand_in(std::string_view file_name)
{
    std::string bytes;
    // The line repeats until there are at least 5000 bytes: a 10-character name makes 20-byte
    // lines, and 250 of them give exactly 5000.
    while (bytes.size() < 5000)
        bytes += std::string(file_name) + " stand-in\n";
    return bytes;
}

void serve_models(HttpsTestServer& server, ToolsSetup& setup)
{
    auto serve = [&](const std::string& url, std::string_view file_name, PinnedFile& pin) {
        // The catalogue URL starts with server.base_url() because the addresses came from this
        // server; the rest is the path.
        std::string path = url.substr(server.base_url().size());
        std::string bytes = model_stand_in(file_name);
        // The catalogue path answers with a redirect to the same path under /cdn, where the bytes
        // are served.
        server.answer(path, redirect_to(server.url("/cdn" + path)));
        server.answer("/cdn" + path, {.body = bytes});
        // The pin written into the setup is the size and hash of exactly the bytes served.
        pin = PinnedFile{bytes.size(), sha256_hex_of(bytes)};
    };
    ServiceAddresses& a = setup.addresses;
    for (SpeechModelFile& row : a.speech_models)
        serve(speech_model_url(a, row.model), row.file, row.pin);
    serve(voice_detector_url(a), VOICE_DETECTOR_FILE, a.voice_detector);
    serve(language_model_url(a), LANGUAGE_MODEL_FILE, a.language_model);
}

namespace {

std::string release_json(const std::vector<Asset>& assets)
{
    std::string json = R"({"tag_name":"latest","assets":[)";
    for (size_t i = 0; i < assets.size(); ++i) {
        const Asset& a = assets[i];
        // Assets are joined by commas, and "digest" is written only when the asset has one.
        json += (i ? "," : "") + std::string(R"({"name":")") + a.name + R"(","browser_download_url":")" +
                a.browser_download_url + R"(","size":)" + std::to_string(a.size) +
                (a.digest ? R"(,"digest":")" + *a.digest + "\"" : std::string()) + "}";
    }
    return json + "]}";
}

std::string script(const std::string& name)
{
    return "#!/bin/sh\necho " + name + "\n";
}

} // namespace

void serve_ffmpeg_release(HttpsTestServer& server, const std::string& owner)
{
    // The archive holds a licence and the two programs in a bin folder, each a shell script that
    // echoes its name.
    std::string archive = zip_bytes({{"ffmpeg-n8.1-latest-win64-lgpl-8.1/LICENSE.txt", "lgpl"},
                                     {"ffmpeg-n8.1-latest-win64-lgpl-8.1/bin/" + program_file_name("ffmpeg"),
                                      script("ffmpeg")},
                                     {"ffmpeg-n8.1-latest-win64-lgpl-8.1/bin/" + program_file_name("ffprobe"),
                                      script("ffprobe")}});
    // The release lists a one-byte shared build before the real archive.
    Asset shared = served_asset(server, "/dl/shared.zip", "ffmpeg-n8.1-latest-win64-lgpl-shared-8.1.zip", "x");
    Asset lgpl = served_asset(server, "/dl/ffmpeg.zip", "ffmpeg-n8.1-latest-win64-lgpl-8.1.zip", archive);
    server.answer("/repos/" + owner + "/FFmpeg-Builds/releases/tags/latest", {.body = release_json({shared, lgpl})});
}

void serve_whisper_releases(HttpsTestServer& server)
{
    // The archive holds a Release/ folder entry and the whisper-cli program inside it.
    std::string archive = zip_bytes({{"Release/", ""}, {"Release/" + program_file_name("whisper-cli"), script("whisper")}});
    Asset other = served_asset(server, "/dl/whisper-blas.zip", "whisper-blas-bin-x64.zip", "x");
    Asset bin = served_asset(server, "/dl/whisper.zip", "whisper-bin-x64.zip", archive);
    // The newest release has no Windows build: the next one's is taken.
    server.answer("/repos/ggml-org/whisper.cpp/releases",
                  {.body = "[" + release_json({other}) + "," + release_json({bin}) + "]"});
}
