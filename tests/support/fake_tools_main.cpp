// Stand-ins for whisper-cli, llama-completion and ffmpeg, for what the real programs
// cannot give on demand: exact results, failures, hangs. The program acts as
// the tool its name says: tests link it as ".../whisper-cli" or
// ".../llama-completion" in a folder of their own. Beside that link:
//   <link>.mode    the behaviour (first word; absent: the normal one)
//   <link>.log     written at start: "pid=", "stdin=" (what standard input
//                  is), "nice=", then "arg=" per argument
//   <link>.answer  (llama-completion) the answer to print
//   <link>.prompt  (llama-completion) a copy of the prompt file, which the
//                  caller deletes
//
// whisper-cli modes: (normal) preamble, progress lines every 25 %, JSON with
// one segment, exit 0; no-json: an error line, exit 0 without JSON (as the
// real one does for unreadable audio); fail: 12 lines, exit 1; crash: dies of
// SIGSEGV; hang: one progress line, then waits until killed; latin1: a line
// with byte 0xE9 then 200 KB of stderr before the normal run.
//
// llama-completion modes: (normal) 100 loading lines on stderr, the answer
// in small flushed pieces on stdout, then " [end of text]"; truncated: the
// first half of the answer, no end marker; malformed: a text without any
// section; fail: exit 1; hang: one line on stdout, then waits until killed.
// It checks its options and the prompt's framing (ChatML system start, empty
// think block at the end) and refuses a prompt above 8188 tokens
// (estimated as bytes / 3), as the real one refuses one beyond its context.
//
// ffmpeg modes, for runs that must not end by themselves: hang: every run
// hangs; hang-loudness: a probe describes two audio streams of 10 s and
// ends, a volumedetect run hangs. A hanging run ignores SIGTERM, writes its
// pid into <link>.ready when that is a named pipe (the test's signal that it
// hangs), then waits until killed. Modes for a whole transcription:
// transcribe: a probe describes a video stream and two audio streams of
// 10 s, a volumedetect run fails, an extraction writes one second of
// silence as its WAV, a slide run writes two images, logs their frames and
// ends; hang-slides: the same, but the slide run hangs once its two images
// are written and logged.
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_text(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string first_word(const std::string& text)
{
    std::size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return {};
    return text.substr(begin, text.find_first_of(" \t\r\n", begin) - begin);
}

void write_all(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return;
        done += static_cast<std::size_t>(count);
    }
}

void err(const std::string& line)
{
    write_all(2, line + "\n");
}

[[noreturn]] void wait_until_killed()
{
    for (;;)
        ::pause();
}

void write_log(const std::string& self, int argc, char** argv)
{
    char target[4096] = {};
    ssize_t length = ::readlink("/proc/self/fd/0", target, sizeof target - 1);
    std::ofstream log(self + ".log", std::ios::binary);
    log << "pid=" << ::getpid() << "\n";
    log << "stdin=" << (length > 0 ? std::string(target, static_cast<std::size_t>(length)) : "?") << "\n";
    log << "nice=" << ::getpriority(PRIO_PROCESS, 0) << "\n";
    for (int i = 1; i < argc; ++i)
        log << "arg=" << argv[i] << "\n";
}

// Options as name -> value ("" for a flag), or the first unknown one.
struct Options {
    std::map<std::string, std::string> values;
    std::string unknown;
};

Options read_options(int argc, char** argv, const std::set<std::string>& with_value, const std::set<std::string>& flags)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        if (with_value.count(name) && i + 1 < argc)
            options.values[name] = argv[++i];
        else if (flags.count(name))
            options.values[name] = "";
        else if (options.unknown.empty())
            options.unknown = name;
    }
    return options;
}

int fake_whisper(const std::string& self, const std::string& mode, int argc, char** argv)
{
    Options options = read_options(argc, argv, {"-m", "-l", "-t", "--vad-model", "-vm", "--max-context", "-mc", "-of",
                                                "--prompt", "-f"},
                                   {"--vad", "-pp", "-oj"});
    if (!options.unknown.empty()) {
        err("error: unknown argument: " + options.unknown);
        err("usage: whisper-cli [options] file0 file1 ...");
        return 0; // the real program exits 0 here, without any result
    }
    const std::string wav = options.values["-f"];
    if (!fs::is_regular_file(wav)) {
        err("error: input file not found '" + wav + "'");
        return 2;
    }
    err("whisper_init_from_file_with_params_no_state: loading model from '" + options.values["-m"] + "'");
    err("system_info: n_threads = " + options.values["-t"] + " / 8 | AVX = 1 |");
    err("main: processing '" + wav + "' (16000 samples, 1.0 sec), " + options.values["-t"] +
        " threads, 1 processors, 5 beams + best of 5, lang = fr, task = transcribe, timestamps = 1 ...");
    if (mode == "no-json") {
        err("error: failed to read audio data as wav (Unknown error)");
        err("error: failed to read audio file '" + wav + "'");
        return 0;
    }
    if (mode == "fail") {
        for (int i = 1; i <= 12; ++i)
            err("erreur " + std::to_string(i));
        return 1;
    }
    if (mode == "crash") {
        std::signal(SIGSEGV, SIG_DFL);
        std::raise(SIGSEGV);
    }
    if (mode == "hang") {
        err("whisper_print_progress_callback: progress =   5%");
        wait_until_killed();
    }
    if (mode == "latin1") {
        write_all(2, "main: fichier 'caf\xe9.wav'\n");
        for (int i = 0; i < 4000; ++i)
            err("whisper_full_with_state: remplissage de la sortie d'erreur, ligne numéro " + std::to_string(i));
    }
    for (int percent = 0; percent <= 100; percent += 25) {
        char line[128];
        std::snprintf(line, sizeof line, "whisper_print_progress_callback: progress = %3d%%", percent);
        err(line);
    }
    std::printf("[00:00:00.120 --> 00:00:00.840]   Bonjour à tous\n");
    const std::string json_path = options.values["-of"] + ".json";
    err("output_json: saving output to '" + json_path + "'");
    std::ofstream json(json_path, std::ios::binary);
    json << "{\n\t\"systeminfo\": \"AVX = 1\",\n\t\"params\": {\"model\": \"" << options.values["-m"]
         << "\", \"language\": \"fr\", \"translate\": false},\n\t\"result\": {\"language\": \"fr\"},\n"
            "\t\"transcription\": [\n\t\t{\n\t\t\t\"timestamps\": {\"from\": \"00:00:00,120\", \"to\": \"00:00:00,840\"},\n"
            "\t\t\t\"offsets\": {\"from\": 120, \"to\": 840},\n\t\t\t\"text\": \" Bonjour à tous\"\n\t\t}\n\t]\n}\n";
    err("whisper_print_timings:     total time =   12.34 ms");
    return 0;
}

const std::string DEFAULT_ANSWER = "TITRE: Point d'étape\nRESUME: L'équipe fait le point sur le budget.\n"
                                   "CHAPITRES:\n- 00:00:05 | Budget | On parle du budget.\n";

int fake_llama(const std::string& self, const std::string& mode, int argc, char** argv)
{
    Options options = read_options(argc, argv, {"-m", "-f", "-n", "--temp", "-s", "-c", "-t"},
                                   {"-no-cnv", "--no-display-prompt", "--no-warmup"});
    if (!options.unknown.empty()) {
        err("error: invalid argument: " + options.unknown);
        return 1;
    }
    for (int i = 0; i < 100; ++i)
        err("llama_model_loader: - kv " + std::to_string(i) +
            ":                       qwen3.attention.head_count u32              = 32 (chargement du modèle)");
    if (!options.values.count("-no-cnv")) {
        // Conversation mode: waits for the user on standard input.
        write_all(1, "\n> ");
        char buffer[256];
        while (::read(0, buffer, sizeof buffer) > 0) {
        }
        return 0;
    }
    const std::string prompt = read_text(options.values["-f"]);
    std::ofstream(self + ".prompt", std::ios::binary) << prompt;
    const std::string start = "<|im_start|>system\n", end = "</think>\n\n";
    if (prompt.compare(0, start.size(), start) != 0 || prompt.size() < end.size() ||
        prompt.compare(prompt.size() - end.size(), end.size(), end) != 0) {
        err("error: the prompt is not framed as a chat");
        return 1;
    }
    std::size_t tokens = prompt.size() / 3;
    if (tokens > 8188) {
        err("main: prompt is too long (" + std::to_string(tokens) + " tokens, max 8188)");
        return 1;
    }
    if (mode == "fail")
        return 1;
    if (mode == "hang") {
        write_all(1, "TITRE:");
        wait_until_killed();
    }
    std::string answer = fs::exists(self + ".answer") ? read_text(self + ".answer") : DEFAULT_ANSWER;
    if (mode == "malformed")
        answer = "Je ne sais pas quoi répondre à cette demande.\n";
    if (mode == "truncated")
        answer = answer.substr(0, answer.size() / 2);
    for (std::size_t at = 0; at < answer.size(); at += 7)
        write_all(1, answer.substr(at, 7));
    if (mode != "truncated")
        write_all(1, " [end of text]\n\n");
    return 0;
}

[[noreturn]] void hang_until_killed(const std::string& self)
{
    std::signal(SIGTERM, SIG_IGN);
    if (fs::is_fifo(self + ".ready"))
        std::ofstream(self + ".ready") << ::getpid();
    wait_until_killed();
}

// One second of silence, 16 kHz mono 16-bit, as an extraction writes it.
void write_silent_wav(const std::string& path)
{
    const uint32_t data_bytes = 32000;
    auto le = [](uint32_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i)
            out += static_cast<char>((value >> (8 * i)) & 0xFF);
        return out;
    };
    std::ofstream wav(path, std::ios::binary);
    wav << "RIFF" << le(36 + data_bytes, 4) << "WAVEfmt " << le(16, 4) << le(1, 2) << le(1, 2) << le(16000, 4)
        << le(32000, 4) << le(2, 2) << le(16, 2) << "data" << le(data_bytes, 4) << std::string(data_bytes, '\0');
}

// The slide run: two images in the pattern's folder and their frames on the
// error output, as FFmpeg's showinfo logs them.
void write_two_slides(const std::string& pattern)
{
    const fs::path folder = fs::path(pattern).parent_path();
    for (const char* name : {"brut_0001.png", "brut_0002.png"})
        std::ofstream(folder / name, std::ios::binary) << "image";
    err("[Parsed_showinfo_1 @ 0x1] n:   0 pts:      0 pts_time:0       duration:1 checksum:00000000");
    err("[Parsed_showinfo_1 @ 0x1] n:   1 pts:  45000 pts_time:4.5     duration:1 checksum:00000000");
}

int fake_ffmpeg(const std::string& self, const std::string& mode, int argc, char** argv)
{
    bool loudness = false;
    bool extraction = false;
    bool slides = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        loudness = loudness || arg == "volumedetect";
        extraction = extraction || arg == "pcm_s16le";
        slides = slides || arg.find("showinfo") != std::string::npos;
    }
    if (mode == "hang" || (mode == "hang-loudness" && loudness))
        hang_until_killed(self);
    const bool transcribes = mode == "transcribe" || mode == "hang-slides";
    if (transcribes && extraction) {
        write_silent_wav(argv[argc - 1]);
        return 0;
    }
    if (transcribes && slides) {
        write_two_slides(argv[argc - 1]);
        if (mode == "hang-slides")
            hang_until_killed(self);
        return 0;
    }
    err("Input #0, matroska,webm, from 'cours.mkv':");
    err("  Duration: 00:00:10.00, start: 0.000000, bitrate: 256 kb/s");
    if (transcribes)
        err("  Stream #0:0: Video: mpeg4, yuv420p, 320x240, 10 fps");
    err("  Stream #0:0: Audio: pcm_s16le, 16000 Hz, mono, s16, 256 kb/s");
    err("  Stream #0:1: Audio: pcm_s16le, 16000 Hz, mono, s16, 256 kb/s");
    err("At least one output file must be specified");
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string self = argv[0];
    const std::string name = fs::path(self).filename().string();
    write_log(self, argc, argv);
    const std::string mode = first_word(read_text(self + ".mode"));
    if (name == "whisper-cli")
        return fake_whisper(self, mode, argc, argv);
    if (name == "llama-completion")
        return fake_llama(self, mode, argc, argv);
    if (name == "ffmpeg")
        return fake_ffmpeg(self, mode, argc, argv);
    err("unknown tool name: " + name);
    return 2;
}
