/*
 * Installs what transcription needs, in order: FFmpeg, whisper.cpp, the chosen speech model and
 * the voice detector. Each goes through install_once, so a present or concurrently installed piece
 * is skipped, and the first failure ends the run. The two tools come either from GitHub release
 * lookups, whose assets are picked by fixed names and installed from archives, or, for the
 * LocalPrograms source, from programs copied off the machine. The models are downloaded from
 * pinned addresses with pinned sizes and digests, and transcription_tool_paths gives the final
 * result.
 */
#include "tools/transcription_tools.h"

#include "tools/install_lock.h"
#include "tools/local_tool_texts.h"

namespace fs = std::filesystem;

namespace {

const std::string UNEXPECTED_ANSWER = "Réponse inattendue de GitHub : ";

// One GitHub REST lookup: its body, or the sentence of its failure.
std::expected<std::string, std::string> github_lookup(const std::string& url, const ToolsSetup& setup)
{
    // The lookup gets a thirty-second overall limit, and its body is capped at
    // GITHUB_BODY_LIMIT_BYTES.
    auto body = http_get_text(tools_client(setup, OverallLimit::ThirtySeconds), github_accept_header({url, {}}),
                              GITHUB_BODY_LIMIT_BYTES);
    if (!body) {
        // An answer refused by its size, or cut or stalled once it had
        // begun, is an answer that cannot be read, not a failed connection.
        const HttpError& error = body.error();
        if (error.kind == HttpErrorKind::Body || (error.kind == HttpErrorKind::Transport && error.body_started))
            return std::unexpected(UNEXPECTED_ANSWER + error.text);
        // Failures before any body arrived keep the general HTTP wording.
        return std::unexpected(tools_http_error_text(error));
    }
    return std::move(*body);
}

std::expected<void, std::string> install_ffmpeg(const fs::path& tools_dir, const DownloadSink& sink,
                                                const ToolsSetup& setup)
{
    if (setup.source == ToolSource::LocalPrograms) {
        // Without local programs, the sentence names the bare "ffmpeg" rather than a path.
        if (!setup.local)
            return std::unexpected(missing_system_ffmpeg_text("ffmpeg"));
        std::vector<LocalProgram> programs;
        // Sources are taken by file name from ffmpeg_dir, while the places keep the bin prefix,
        // e.g. <ffmpeg_dir>/ffmpeg is copied to bin/ffmpeg.
        for (const fs::path& place : tool_folder_programs(FFMPEG_FOLDER))
            programs.push_back({setup.local->ffmpeg_dir / place.filename(), place});
        // The missing text is built once from the first program's source, ffmpeg, so it names
        // ffmpeg even when ffprobe is the one absent.
        return install_local_programs(programs, tools_dir, FFMPEG_FOLDER, FFMPEG_LABEL, sink,
                                      missing_system_ffmpeg_text(programs.front().source));
    }
    auto body = github_lookup(ffmpeg_release_url(setup.addresses), setup);
    if (!body)
        return std::unexpected(body.error());
    // Here a single release object is parsed, whereas the whisper lookup parses a list of
    // releases.
    auto release = deserialize_tools_release_slice(*body);
    if (!release)
        return std::unexpected(UNEXPECTED_ANSWER + release.error());
    auto asset = choose_ffmpeg_asset(release->assets);
    if (!asset)
        return std::unexpected(std::string("Aucun FFmpeg LGPL compatible n'est publié pour le moment."));
    // Both GitHub tools use TopFolder::Drop, while the llama.cpp archive uses Keep.
    return install_tool_archive(*asset, tools_dir, FFMPEG_FOLDER, TopFolder::Drop, FFMPEG_LABEL, sink, setup);
}

std::expected<void, std::string> install_whisper(const fs::path& tools_dir, const DownloadSink& sink,
                                                 const ToolsSetup& setup)
{
    if (setup.source == ToolSource::LocalPrograms) {
        const std::string program = program_file_name("whisper-cli");
        if (!setup.local)
            return std::unexpected(missing_local_build_text(program));
        return install_local_programs({{setup.local->build_dir / program, program}}, tools_dir, WHISPER_FOLDER,
                                      WHISPER_LABEL, sink, missing_local_build_text(program));
    }
    auto body = github_lookup(whisper_releases_url(setup.addresses), setup);
    if (!body)
        return std::unexpected(body.error());
    auto releases = deserialize_tools_release_list_slice(*body);
    if (!releases)
        return std::unexpected(UNEXPECTED_ANSWER + releases.error());
    auto asset = choose_whisper_asset(*releases);
    if (!asset)
        return std::unexpected(
            std::string("Aucune version de whisper.cpp pour Windows n'est publiée pour le moment."));
    return install_tool_archive(*asset, tools_dir, WHISPER_FOLDER, TopFolder::Drop, WHISPER_LABEL, sink, setup);
}

} // namespace

std::optional<Asset> choose_ffmpeg_asset(const std::vector<Asset>& assets)
{
    for (const Asset& asset : assets) {
        // The first asset whose name has this prefix, ends in .zip and contains no "shared" is
        // chosen; the order of assets decides among several matches.
        if (asset.name.starts_with("ffmpeg-n8.1-latest-win64-lgpl-8.") && asset.name.ends_with(".zip") &&
            asset.name.find("shared") == std::string::npos)
            return asset;
    }
    return std::nullopt;
}

std::optional<Asset> choose_whisper_asset(const std::vector<ToolsRelease>& releases)
{
    // Releases are scanned in list order, and the first release holding whisper-bin-x64.zip wins;
    // later releases are not considered.
    for (const ToolsRelease& release : releases) {
        for (const Asset& asset : release.assets) {
            if (asset.name == "whisper-bin-x64.zip")
                return asset;
        }
    }
    return std::nullopt;
}

std::expected<TranscriptionToolPaths, std::string> ensure_transcription_tools(const fs::path& data_dir,
                                                                              SpeechModel model,
                                                                              const DownloadSink& sink,
                                                                              const ToolsSetup& setup)
{
    const fs::path tools_dir = data_dir / TOOLS_FOLDER;
    const fs::path models_dir = data_dir / MODELS_FOLDER;

    // FFmpeg is judged present by its program path, not its folder; the estimate is only the total
    // shown to a waiter.
    if (auto installed = install_once(tools_dir / FFMPEG_FOLDER, ffmpeg_path(tools_dir),
                                      labelled_progress(sink, std::string(FFMPEG_LABEL)), FFMPEG_ESTIMATE_BYTES,
                                      [&] { return install_ffmpeg(tools_dir, sink, setup); });
        !installed)
        return std::unexpected(installed.error());
    if (auto installed = install_once(tools_dir / WHISPER_FOLDER, whisper_cli_path(tools_dir),
                                      labelled_progress(sink, std::string(WHISPER_LABEL)), WHISPER_ESTIMATE_BYTES,
                                      [&] { return install_whisper(tools_dir, sink, setup); });
        !installed)
        return std::unexpected(installed.error());

    // The file and its pin follow the chosen SpeechModel, so changing model installs another file
    // under the models folder.
    const fs::path speech_model = models_dir / speech_model_file(model);
    const PinnedFile& speech_pin = speech_model_row(setup.addresses, model).pin;
    const auto speech_progress = labelled_progress(sink, std::string(SPEECH_MODEL_LABEL));
    if (auto installed = install_once(speech_model, speech_model, speech_progress, speech_pin.size, [&] {
            return download_file(tools_client(setup, OverallLimit::None),
                                 speech_model_url(setup.addresses, model), speech_model, speech_pin.size,
                                 speech_pin.sha256, speech_progress);
        });
        !installed)
        return std::unexpected(installed.error());

    const fs::path voice_detector = models_dir / VOICE_DETECTOR_FILE;
    const PinnedFile& voice_pin = setup.addresses.voice_detector;
    const auto voice_progress = labelled_progress(sink, std::string(VOICE_DETECTOR_LABEL));
    // The voice detector's pin does not depend on the speech model, so one file serves every
    // model.
    if (auto installed = install_once(voice_detector, voice_detector, voice_progress, voice_pin.size, [&] {
            return download_file(tools_client(setup, OverallLimit::None), voice_detector_url(setup.addresses),
                                 voice_detector, voice_pin.size, voice_pin.sha256, voice_progress);
        });
        !installed)
        return std::unexpected(installed.error());

    auto paths = transcription_tool_paths(data_dir, model);
    // A missing result after all four installs succeed gives a fixed sentence rather than a cause.
    if (!paths)
        return std::unexpected(std::string("Outils de transcription incomplets après téléchargement."));
    return *paths;
}
