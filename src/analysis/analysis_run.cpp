#include "analysis/analysis_run.h"

#include "analysis/cancelled_texts.h"
#include "analysis/chunks/wav.h"
#include "analysis/extract.h"
#include "analysis/ffmpeg_run.h"
#include "analysis/guide.h"
#include "analysis/probe.h"
#include "analysis/results_key.h"
#include "analysis/slides/slides_run.h"
#include "analysis/source.h"
#include "analysis/transcript/merge.h"
#include "analysis/transcript/transcript.h"
#include "analysis/work_files.h"
#include "analysis/whisper/whisper_args.h"
#include "analysis/whisper/whisper_result.h"
#include "analysis/whisper/whisper_run.h"
#include "files/file_presence.h"
#include "files/read_file.h"
#include "files/safe_write.h"
#include "platform/input_file.h"
#include "session/session.h"
#include "session/video_files.h"
#include "text/unicode_text.h"
#include "tools/catalogue.h"
#include "tools/error_texts.h"
#include "tools/transcription_tools.h"

#include <algorithm>
#include <array>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Segments = std::vector<TranscriptSegment>;
using Failure = std::unexpected<std::string>;

const char* const TOOLS_DOWNLOAD_STAGE = "Téléchargement des outils de transcription (première fois seulement)";

std::string quoted_label(Source source)
{
    return "« " + std::string(source_label(source)) + " »";
}

// One run's state: its reporting and its progress in seconds of audio.
struct Run {
    const AnalysisParams& params;
    const CancelFlag& cancel;
    const JobProgress<AnalysisEvent>& sink;
    double total = 0; // audio expected to be transcribed, in seconds
    double done = 0;  // audio already transcribed

    // False once the window no longer listens; nothing is sent after that.
    bool send(AnalysisEvent event) { return sink(std::move(event)); }
    bool window_gone() const { return sink.window_gone(); }

    bool stage(std::string text) { return send(AnalysisEvent{AnalysisEvent::Stage{std::move(text)}}); }

    void percent(double done_seconds)
    {
        if (std::optional<uint8_t> value = overall_percent(done_seconds, total))
            send(AnalysisEvent{AnalysisEvent::Percent{*value}});
    }
};

// A result file read back when it is there and readable; nothing otherwise,
// and the work is done again.
std::optional<Segments> reusable_result(const fs::path& json, Source source)
{
    std::optional<std::string> bytes = read_whole_file(json);
    if (!bytes)
        return std::nullopt;
    auto segments = read_whisper_json(*bytes, source);
    if (!segments)
        return std::nullopt;
    return std::move(*segments);
}

// Steps c to e for one extracted track: its chunks, each taken from an
// earlier run's result or given to whisper-cli, shifted to the video's time.
// Every chunk result file is added to `chunk_files`, reused or new.
std::expected<Segments, std::string> transcribe_chunks(Run& run, const TranscriptionToolPaths& tools,
                                                       const fs::path& work, Source source, const fs::path& wav_path,
                                                       std::vector<fs::path>& chunk_files)
{
    auto file = InputFile::open(wav_path);
    if (!file)
        return Failure(path_error_text(wav_path, file.error()));
    auto wav = read_wav_data(*file);
    if (!wav)
        return Failure(wav.error());

    std::vector<ChunkSpan> plan;
    if (std::optional<uint64_t> nominal = nominal_chunk_samples(wav->data_bytes)) {
        plan = plan_chunks(wav->data_bytes / 2, *nominal,
                           [&](uint64_t target) { return quiet_split_for_plan(*file, *wav, target); });
    }

    const fs::path part_wav = work / chunk_wav_name(source);
    const unsigned threads = whisper_thread_count(std::thread::hardware_concurrency());
    Segments segments;
    for (size_t i = 0; i < plan.size(); ++i) {
        const ChunkSpan chunk = plan[i];
        if (run.cancel.is_raised())
            return Failure(TRANSCRIPTION_CANCELLED_TEXT);
        std::string stage = "Transcription de la piste " + quoted_label(source);
        if (plan.size() >= 2)
            stage += " (partie " + std::to_string(i + 1) + " sur " + std::to_string(plan.size()) + ")";
        if (!run.stage(std::move(stage)))
            return window_gone_stop();
        run.percent(run.done);

        const fs::path base = work / chunk_base_name(source, i);
        const fs::path result = work / chunk_result_name(source, i);
        chunk_files.push_back(result);
        std::optional<Segments> phrases = reusable_result(result, source);
        if (!phrases) {
            if (auto freed = free_run_name(part_wav); !freed)
                return Failure(freed.error());
            auto written = write_chunk_wav(*file, wav->data_offset, chunk.start, chunk.end, part_wav);
            if (!written)
                return Failure(part_wav.string() + " : " + written.error());
            const uint64_t chunk_seconds = (chunk.end - chunk.start) / wav_samples_per_second;
            auto json = run_whisper(
                tools.whisper_exe,
                build_whisper_args(tools.speech_model, tools.vad_model, part_wav, base, threads, run.params.vocabulary),
                result, run.cancel, parse_whisper_progress, [&](uint8_t chunk_percent) {
                    run.percent(double(chunk_percent) * double(chunk_seconds) / 100.0 + run.done);
                });
            std::error_code ignored;
            fs::remove(part_wav, ignored);
            if (!json)
                return Failure(json.error());
            auto read = read_whisper_json(*json, source);
            if (!read)
                return Failure(read.error());
            phrases = std::move(*read);
        }

        const uint64_t shift_ms = chunk.start * 1000 / wav_samples_per_second;
        for (TranscriptSegment& phrase : *phrases) {
            phrase.start_ms += shift_ms;
            phrase.end_ms += shift_ms;
            segments.push_back(std::move(phrase));
        }
        run.done += double((chunk.end - chunk.start) / wav_samples_per_second);
    }
    return segments;
}

// One source, step 6: the whole source placed by the user when there is
// one, else its track extracted and transcribed chunk by chunk. The chunk
// results of a finished source are added to `chunk_files` and stay until the
// transcript files hold their phrases, so that no later failure makes the
// source be transcribed again.
std::expected<Segments, std::string> transcribe_source(Run& run, const TranscriptionToolPaths& tools,
                                                       const fs::path& work, const SourceSpec& spec,
                                                       std::vector<fs::path>& chunk_files)
{
    if (std::optional<Segments> placed = reusable_result(work / whole_source_name(spec.source), spec.source)) {
        run.done += run.total * 0.5;
        return std::move(*placed);
    }

    if (!run.stage("Préparation de la piste " + quoted_label(spec.source)))
        return window_gone_stop();
    const fs::path wav_path = work / extracted_track_name(spec.source);
    if (auto freed = free_run_name(wav_path); !freed)
        return Failure(freed.error());
    auto extracted =
        run_ffmpeg_cancellable(tools.ffmpeg_exe, extraction_args(run.params.video, *spec.track, wav_path, spec.filter),
                               *spec.track, run.cancel);
    if (!extracted)
        return Failure(extracted.error());

    auto segments = transcribe_chunks(run, tools, work, spec.source, wav_path, chunk_files);
    std::error_code ignored;
    fs::remove(wav_path, ignored);
    return segments; // the chunk results stay for the next run
}

// Step 5: the two sources with their tracks. Once the flag is raised no
// further track is measured; the run then stops before its first extraction.
std::array<SourceSpec, 2> plan_sources(Run& run, const fs::path& ffmpeg, const AudioProbe& probe)
{
    TrackChoice choice = choose_tracks(
        probe.stream_count,
        [&](unsigned track) -> std::optional<TrackVolume> {
            if (run.cancel.is_raised())
                return std::nullopt;
            return measure_track_volume(ffmpeg, run.params.video, track, probe.duration_ms, run.cancel);
        },
        [&] { run.stage(std::string(track_search_stage)); });
    return {SourceSpec{choice.moi, Source::Moi, std::string(moi_audio_filter)},
            SourceSpec{choice.participants, Source::Participants, std::nullopt}};
}

std::optional<std::string> optional_text(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    return text;
}

} // namespace

std::optional<uint8_t> overall_percent(double done_seconds, double total_seconds)
{
    if (!(total_seconds > 0))
        return std::nullopt;
    return static_cast<uint8_t>(std::clamp(done_seconds / total_seconds * 100.0, 0.0, 99.0));
}

DownloadSink analysis_download_sink(const JobProgress<AnalysisEvent>& sink)
{
    return [sink](DownloadProgress progress) { sink(AnalysisEvent{AnalysisEvent::Download{std::move(progress)}}); };
}

std::expected<AnalysisOutcome, std::string> run_analysis(const AnalysisParams& params, const CancelFlag& cancel,
                                                         const JobProgress<AnalysisEvent>& sink)
{
    Run run{params, cancel, sink};
    const fs::path& video = params.video;

    // 1. The video.
    if (!is_existing_regular_file(video))
        return Failure("Vidéo introuvable : " + video.string());

    // 2. The tools, installed the first time.
    std::optional<TranscriptionToolPaths> tools = transcription_tool_paths(params.data_folder, params.speech_model);
    if (!tools) {
        if (!run.stage(TOOLS_DOWNLOAD_STAGE))
            return window_gone_stop();
        auto installed = ensure_transcription_tools(
            params.data_folder, params.speech_model,
            analysis_download_sink(sink));
        if (!installed)
            return Failure(installed.error());
        tools = std::move(*installed);
    }
    if (run.window_gone())
        return window_gone_stop();

    // 3. The working folder beside the video. Paths keep the video's own
    // name bytes; the documents show its name as text.
    const VideoFiles files = video_files(video);
    const std::string stem = valid_utf8_lossy(files.stem.string());
    const fs::path& work = files.working;
    std::error_code error;
    fs::create_directories(work, error);
    if (error)
        return Failure(path_error_text(work, error));

    // 4 and 5. Streams, duration and tracks.
    auto probe = count_audio_streams(tools->ffmpeg_exe, video, cancel);
    if (!probe)
        return Failure(probe.error());
    const std::array<SourceSpec, 2> sources = plan_sources(run, tools->ffmpeg_exe, *probe);
    if (run.window_gone())
        return window_gone_stop();
    if (cancel.is_raised())
        return Failure(TRANSCRIPTION_CANCELLED_TEXT);
    const size_t planned =
        std::ranges::count_if(sources, [](const SourceSpec& spec) { return spec.track.has_value(); });
    const double duration_seconds = probe->duration_ms ? double(*probe->duration_ms) / 1000.0 : 0.0;
    run.total = double(std::max<size_t>(planned, 1)) * duration_seconds;

    // What the folder's results must have been made from to be reused.
    const std::string_view speech_model = speech_model_file(params.speech_model);
    auto key = results_key_text(video, sources, speech_model, params.vocabulary);
    if (!key)
        return Failure(key.error());
    if (auto claimed = claim_working_folder(work, *key); !claimed)
        return Failure(claimed.error());

    // 6. Moi, then Participants.
    std::array<Segments, 2> phrases;
    std::vector<fs::path> chunk_files;
    for (size_t i = 0; i < sources.size(); ++i) {
        if (!sources[i].track)
            continue;
        auto segments = transcribe_source(run, *tools, work, sources[i], chunk_files);
        if (!segments)
            return Failure(segments.error());
        phrases[i] = std::move(*segments);
    }

    // 7 and 8. The merged transcript.
    if (!run.stage("Assemblage de la transcription"))
        return window_gone_stop();
    const std::optional<SessionRecord> session = read_session_file(files.session);
    Transcript transcript;
    transcript.name = stem;
    transcript.model = std::string(speech_model);
    transcript.duration_ms = probe->duration_ms;
    if (session) {
        transcript.markers_ms = marker_times(*session, MarkerKind::Moment);
        transcript.arrivals_ms = marker_times(*session, MarkerKind::Guest);
    }
    transcript.segments = merge_speakers(phrases[0], phrases[1]);

    // 9. The four files; only then are this run's chunk results, and the key
    // they were kept under, done with.
    const std::array<fs::path, 4> paths = {files.transcript_json, files.subtitles_srt, files.subtitles_vtt,
                                           files.transcript_txt};
    const std::array<std::string, 4> texts = {render_transcript_json(transcript), render_srt(transcript),
                                              render_vtt(transcript), render_transcript_txt(transcript)};
    for (size_t i = 0; i < paths.size(); ++i) {
        auto written = write_file_safely(paths[i], texts[i]);
        if (!written)
            return Failure(path_error_text(paths[i], written.error()));
    }
    for (const fs::path& chunk_file : chunk_files)
        fs::remove(chunk_file, error);
    fs::remove(work / RESULTS_KEY_FILE, error);

    // 10. Slides, for a video only: a sound file has no image to capture.
    std::vector<SlideCapture> captures;
    std::vector<std::string> warnings;
    if (probe->video_stream_count > 0) {
        if (!run.stage("Captures des diapositives"))
            return window_gone_stop();
        // A cancel stops FFmpeg and keeps the images made so far; a failure
        // only costs the captures.
        auto slides = extract_slides(tools->ffmpeg_exe, video, files.captures, cancel);
        if (slides)
            captures = std::move(*slides);
        else
            warnings.push_back("captures de diapositives impossibles (" + slides.error() + ")");
    }

    // 11. The guide, even when a cancel was asked during the captures: the
    // transcript files are written, and without their guide the recording
    // would look half done with nothing left to run. The cancel is reported
    // once the guide is written.
    if (!run.stage("Écriture de l'index"))
        return window_gone_stop();
    GuideInput guide{
        .title = stem,
        .duration_ms = transcript.duration_ms,
        .engine = transcript.engine,
        .model = transcript.model,
        .video_name = video.filename().string(),
        .json_name = files.transcript_json.filename().string(),
        .srt_name = files.subtitles_srt.filename().string(),
        .vtt_name = files.subtitles_vtt.filename().string(),
        .txt_name = files.transcript_txt.filename().string(),
        .segments = transcript.segments,
        .markers_ms = transcript.markers_ms,
        .arrivals_ms = transcript.arrivals_ms,
        .slides = capture_links(captures, files.captures),
        .warnings = std::move(warnings),
        .started_at = session ? optional_text(session->started_at) : std::nullopt,
        .visio = session ? optional_text(session->visio) : std::nullopt,
    };
    auto written = write_file_safely(files.guide, render_folder_guide(guide));
    if (!written)
        return Failure(path_error_text(files.guide, written.error()));
    if (cancel.is_raised())
        return Failure(TRANSCRIPTION_CANCELLED_TEXT);

    // 12.
    return AnalysisOutcome{
        .files = files,
        .segment_count = transcript.segments.size(),
        .slide_count = captures.size(),
    };
}
