#include "analysis/results_key.h"

#include "support/temp_folder.h"
#include "tools/catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace fs = std::filesystem;

namespace {

struct KeyScene {
    TempFolder folder;
    fs::path video = folder.path() / "cours.mkv";
    std::array<SourceSpec, 2> sources = {SourceSpec{1, Source::Moi, std::string(moi_audio_filter)},
                                         SourceSpec{0, Source::Participants, std::nullopt}};
    std::string_view model = speech_model_file(SpeechModel::Rapide);
    std::optional<std::string> vocabulary = "Jeanne, Marc";

    KeyScene() { write_file_text(video, "vidéo"); }

    std::string key() const
    {
        auto text = results_key_text(video, sources, model, vocabulary);
        EXPECT_TRUE(text) << text.error();
        return text.value_or("");
    }
};

std::vector<std::string> entries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
}

} // namespace

TEST(ResultsKey, ChangesWithWhatTheResultsAreMadeFrom)
{
    KeyScene scene;
    const std::string base = scene.key();
    EXPECT_EQ(scene.key(), base);

    struct Case {
        const char* what;
        std::function<void(KeyScene&)> change;
    };
    const Case cases[] = {
        {"model", [](KeyScene& s) { s.model = speech_model_file(SpeechModel::Precis); }},
        {"no vocabulary", [](KeyScene& s) { s.vocabulary.reset(); }},
        {"track", [](KeyScene& s) { s.sources[0].track = 2; }},
        {"skipped source", [](KeyScene& s) { s.sources[0].track.reset(); }},
        {"filter", [](KeyScene& s) { s.sources[0].filter.reset(); }},
        {"content", [](KeyScene& s) { write_file_text(s.video, "autre vidéo, plus longue"); }},
        {"time",
         [](KeyScene& s) { fs::last_write_time(s.video, fs::last_write_time(s.video) - std::chrono::hours(1)); }},
        {"twin stem", // same bytes, same time, another extension: another video
         [](KeyScene& s) {
             const fs::path twin = s.folder.path() / "cours.mp4";
             fs::copy_file(s.video, twin);
             fs::last_write_time(twin, fs::last_write_time(s.video));
             s.video = twin;
         }},
    };
    for (const Case& c : cases) {
        KeyScene changed;
        fs::last_write_time(changed.video, fs::last_write_time(scene.video));
        EXPECT_EQ(changed.key(), base) << c.what; // the same video, again
        c.change(changed);
        EXPECT_NE(changed.key(), base) << c.what;
    }

    scene.video = scene.folder.path() / "absent.mkv";
    auto missing = results_key_text(scene.video, scene.sources, scene.model, scene.vocabulary);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with(scene.video.string() + " : ")) << missing.error();
}

TEST(ClaimWorkingFolder, KeepsOnlyResultsMadeUnderTheSameKeyAndWhatNoRunWrote)
{
    TempFolder folder;
    const fs::path work = folder.path() / "cours.analyse";
    fs::create_directories(work / "ancien");
    // Made by no run: the user's whole sources, the AI formatting's prompt,
    // a folder of the user's even under a run's name.
    const std::vector<std::string> not_the_runs = {"ancien", "consigne-resume.txt", "moi.json", "moi.wav",
                                                   "participants.json"};
    fs::create_directories(work / "moi.wav");
    for (const char* name : {"consigne-resume.txt", "moi.json", "participants.json"})
        write_file_text(work / name, "{}");
    auto add_run_files = [&] {
        for (const char* name : {"participants.part0000.json", "moi.part12345.json", "participants.wav",
                                 "participants.part.wav"})
            write_file_text(work / name, "{}");
    };
    add_run_files();
    std::vector<std::string> kept = not_the_runs;
    kept.push_back("origine.txt");
    std::ranges::sort(kept);

    // No key: the run's results of unknown origin go, nothing else.
    ASSERT_TRUE(claim_working_folder(work, "clé A\n"));
    EXPECT_EQ(entries(work), kept);
    EXPECT_EQ(read_file_text(work / "origine.txt"), "clé A\n");

    write_file_text(work / "moi.part0000.json", "{}");
    ASSERT_TRUE(claim_working_folder(work, "clé A\n"));
    EXPECT_TRUE(fs::exists(work / "moi.part0000.json"));

    add_run_files();
    ASSERT_TRUE(claim_working_folder(work, "clé B\n"));
    EXPECT_EQ(entries(work), kept);
    EXPECT_EQ(read_file_text(work / "origine.txt"), "clé B\n");
    EXPECT_EQ(read_file_text(work / "participants.json"), "{}");

    const fs::path not_a_folder = folder.path() / "fichier";
    write_file_text(not_a_folder, "");
    auto refused = claim_working_folder(not_a_folder, "clé A\n");
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with(not_a_folder.string() + " : ")) << refused.error();
}

// After an interrupted run the key still matches and the results stay; a link
// planted at a name the run writes goes without being followed, so the rerun
// writes its track and chunks in the folder, not into the user's file.
TEST(ClaimWorkingFolder, UnderTheSameKeyLinksAtTheRunsNamesGoAndWhatTheyLinkToStays)
{
    TempFolder folder;
    const fs::path work = folder.path() / "cours.analyse";
    fs::create_directories(work);
    ASSERT_TRUE(claim_working_folder(work, "clé A\n"));
    write_file_text(work / "moi.part0000.json", "{}"); // a result of the interrupted run
    const fs::path users_file = folder.path() / "mes-notes.txt";
    write_file_text(users_file, "à garder");
    for (const char* name : {"moi.wav", "moi.part.wav", "moi.part0001.json"})
        fs::create_symlink(users_file, work / name);

    ASSERT_TRUE(claim_working_folder(work, "clé A\n"));
    EXPECT_EQ(entries(work), (std::vector<std::string>{"moi.part0000.json", "origine.txt"}));
    EXPECT_EQ(read_file_text(users_file), "à garder");
    EXPECT_EQ(read_file_text(work / "origine.txt"), "clé A\n");

    // A key file that is itself a link counts as no key: everything of the
    // run's goes, the link first among them, and a real key is written.
    fs::remove(work / "origine.txt");
    write_file_text(users_file, "clé A\n");
    fs::create_symlink(users_file, work / "origine.txt");
    ASSERT_TRUE(claim_working_folder(work, "clé A\n"));
    EXPECT_EQ(entries(work), (std::vector<std::string>{"origine.txt"}));
    EXPECT_FALSE(fs::is_symlink(work / "origine.txt"));
    EXPECT_EQ(read_file_text(users_file), "clé A\n");
}

// A working folder that links to another folder is refused before anything
// is read or removed through it: the linked folder may be the user's own.
TEST(ClaimWorkingFolder, RefusesALinkedWorkingFolderAndLeavesWhatItLinksTo)
{
    TempFolder folder;
    const fs::path elsewhere = folder.path() / "ailleurs";
    fs::create_directories(elsewhere / "sous-dossier");
    for (const char* name : {"moi.part0000.json", "moi.wav", "notes.txt", "sous-dossier/photo.png"})
        write_file_text(elsewhere / name, "à garder");
    const fs::path work = folder.path() / "cours.analyse";
    fs::create_directory_symlink(elsewhere, work);

    auto refused = claim_working_folder(work, "clé A\n");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), work.string() + " : ce dossier de travail est un lien vers un autre dossier. "
                                               "Remplacez-le par un vrai dossier pour transcrire cette vidéo.");
    EXPECT_EQ(entries(elsewhere), (std::vector<std::string>{"moi.part0000.json", "moi.wav", "notes.txt", "sous-dossier"}));
    EXPECT_EQ(read_file_text(elsewhere / "sous-dossier/photo.png"), "à garder");
    EXPECT_TRUE(fs::is_symlink(work));
}
