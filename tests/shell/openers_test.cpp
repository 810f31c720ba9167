#include "shell/openers.h"

#include "platform/file_io.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Puts fake xdg-open and dbus-send programs first in PATH. Each run writes
// its arguments, NUL-separated, to a record file of its own in the records
// folder (written aside, then renamed, so a record is never seen half made).
class FakeDesktop {
public:
    explicit FakeDesktop(int dbus_send_exit_code)
    {
        fs::create_directories(bin());
        fs::create_directories(records());
        write_fake("xdg-open", 0);
        write_fake("dbus-send", dbus_send_exit_code);
        const char* path = std::getenv("PATH");
        env_.set("PATH", bin().string() + ":" + (path ? path : "/usr/bin:/bin"));
    }

    fs::path bin() const { return temp_.path() / "bin"; }
    fs::path records() const { return temp_.path() / "records"; }
    const fs::path& folder() const { return temp_.path(); }

    // The argument lists of every run of `program` so far.
    std::vector<std::vector<std::string>> runs(const std::string& program) const
    {
        std::vector<std::vector<std::string>> found;
        for (const auto& entry : fs::directory_iterator(records())) {
            std::string name = entry.path().filename().string();
            if (!name.starts_with(program + ".") || name.ends_with(".tmp"))
                continue;
            std::string text = read_file_text(entry.path());
            std::vector<std::string> args;
            for (std::size_t start = 0; start < text.size();) {
                std::size_t end = text.find('\0', start);
                args.push_back(text.substr(start, end - start));
                start = end + 1;
            }
            found.push_back(args);
        }
        return found;
    }

    // Makes the calls, then waits until the threads they started and the
    // fake programs they ran have all ended: the records then hold every run
    // they caused, and a run that should not happen has had its chance. A
    // started program has replaced its image before the start returns, so it
    // shows among the running fakes from then on.
    void settle(const std::function<void()>& calls) const
    {
        const std::set<std::string> before = own_threads();
        calls();
        std::set<std::string> started;
        std::ranges::set_difference(own_threads(), before, std::inserter(started, started.end()));
        auto deadline = std::chrono::steady_clock::now() + 15s;
        auto busy = [&] {
            return std::ranges::any_of(started, [](const std::string& id) { return fs::exists("/proc/self/task/" + id); });
        };
        while (busy() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        while (fake_running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        ASSERT_FALSE(busy() || fake_running()) << "the openers did not finish in time";
    }

private:
    static std::set<std::string> own_threads()
    {
        std::set<std::string> ids;
        for (const auto& entry : fs::directory_iterator("/proc/self/task"))
            ids.insert(entry.path().filename().string());
        return ids;
    }

    // Whether a process runs one of the fakes (the shell is given the
    // script's path; an ended process that is not yet reaped shows no
    // command line).
    bool fake_running() const
    {
        const std::string prefix = bin().string() + "/";
        std::error_code error;
        for (const auto& entry : fs::directory_iterator("/proc", error)) {
            // A process that ends while it is read gives an error (ESRCH).
            const auto text = read_regular_file(entry.path() / "cmdline");
            if (text && (text->find('\0' + prefix) != std::string::npos || text->starts_with(prefix)))
                return true;
        }
        return false;
    }

    void write_fake(const std::string& name, int exit_code)
    {
        // "$$" is the script's own process id: one record per run.
        std::string record = (records() / name).string() + ".$$";
        std::string script = "#!/bin/sh\n";
        script += "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"" + record + ".tmp\"\n";
        script += "mv \"" + record + ".tmp\" \"" + record + "\"\n";
        script += "exit " + std::to_string(exit_code) + "\n";
        write_file_text(bin() / name, script);
        fs::permissions(bin() / name, fs::perms::owner_all);
    }

    TempFolder temp_;
    ScopedEnv env_;
};

using Runs = std::vector<std::vector<std::string>>;

} // namespace

TEST(Openers, OpenUrlPassesOnlyPlainHttpsAddresses)
{
    FakeDesktop desktop(0);
    const std::string address = "https://example.org/page?a=1&b='deux' trois";
    desktop.settle([&] {
        for (const char* refused : {"http://example.org/", "HTTPS://example.org/", "Https://example.org/",
                                    " https://example.org/", "https:/example.org/", "https://example.org/\"x",
                                    "https://example.org/\rx", "https://example.org/\nx", "", "ftp://example.org/"})
            open_url(refused);
        open_url(address);
    });
    EXPECT_EQ(desktop.runs("xdg-open"), Runs{{address}});
}

TEST(Openers, PathsArriveWholeAsOneAbsoluteArgument)
{
    FakeDesktop desktop(0);
    fs::path tricky = desktop.folder() / "dossier & 'cité' \"x\"" / "fichier a;b $(id).mp4";
    desktop.settle([&] { open_with_default_program(tricky); });
    EXPECT_EQ(desktop.runs("xdg-open"), Runs{{tricky.string()}});
}

TEST(Openers, RelativePathsCannotPassForOptions)
{
    FakeDesktop desktop(0);
    desktop.settle([] { open_with_default_program("--help"); });
    EXPECT_EQ(desktop.runs("xdg-open"), Runs{{(fs::current_path() / "--help").string()}});
}

TEST(Openers, RevealSelectsAFileThroughTheFileManager)
{
    FakeDesktop desktop(0);
    fs::path video = desktop.folder() / "a b,c&\xc3\xa9.mp4";
    write_file_text(video, "");
    desktop.settle([&] { reveal_in_explorer(video); });
    Runs dbus = desktop.runs("dbus-send");
    ASSERT_EQ(dbus.size(), 1u);
    const auto& args = dbus[0];
    EXPECT_NE(std::find(args.begin(), args.end(), "org.freedesktop.FileManager1.ShowItems"), args.end());
    EXPECT_NE(std::find(args.begin(), args.end(), "--dest=org.freedesktop.FileManager1"), args.end());
    // The temporary folder's name holds only letters, digits, '-' and '/'.
    std::string uri_argument = "array:string:file://" + desktop.folder().string() + "/a%20b%2Cc%26%C3%A9.mp4";
    EXPECT_NE(std::find(args.begin(), args.end(), uri_argument), args.end());
    EXPECT_TRUE(desktop.runs("xdg-open").empty());
}

TEST(Openers, RevealOpensTheFolderWhenTheFileManagerRefuses)
{
    FakeDesktop desktop(1);
    fs::path video = desktop.folder() / "video.mp4";
    write_file_text(video, "");
    desktop.settle([&] { reveal_in_explorer(video); });
    EXPECT_EQ(desktop.runs("xdg-open"), Runs{{desktop.folder().string()}});
    EXPECT_EQ(desktop.runs("dbus-send").size(), 1u);
}

TEST(Openers, RevealOpensFoldersAndMissingPathsThemselves)
{
    FakeDesktop desktop(0);
    fs::path missing = desktop.folder() / "supprimé.mp4";
    desktop.settle([&] {
        reveal_in_explorer(desktop.folder());
        reveal_in_explorer(missing);
    });
    Runs runs = desktop.runs("xdg-open");
    std::sort(runs.begin(), runs.end());
    Runs expected{{desktop.folder().string()}, {missing.string()}};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(runs, expected);
    EXPECT_TRUE(desktop.runs("dbus-send").empty());
}

TEST(Openers, ToBackslashesTurnsEverySlash)
{
    EXPECT_EQ(to_backslashes("C:/Vid\xc3\xa9os/a/b.mp4"), "C:\\Vid\xc3\xa9os\\a\\b.mp4");
    EXPECT_EQ(to_backslashes("C:\\d\xc3\xa9j\xc3\xa0"), "C:\\d\xc3\xa9j\xc3\xa0");
}
