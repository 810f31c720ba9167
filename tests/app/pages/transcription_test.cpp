/*
 * Tests for the transcription panel, the Transcrire page, the model choice and the Transcription
 * settings tab. Each is drawn from a started App in a PageFixture and checked through the headless
 * UI's probe. Jobs are faked with running_handle: the test keeps the channel's sender so the job
 * reads as running. It can send a final event, then call poll_analysis_job or poll_summary_job to
 * end the job as the window would. Transcript, text, guide, models and tools are written straight
 * to disk, and the driver's clock is moved to check when the panel reads them again. Settings
 * saves are checked by reloading the settings file through saved_config.
 */
#include "app/pages/pages.h"
#include "analysis/cancelled_texts.h"

#include "page_fixture.h"
#include "settings/config.h"
#include "tools/catalogue.h"
#include "support/named_pipe.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// The first-time notes the panel must show, word for word, with the download sizes for the precise
// model and for the AI.
constexpr const char* TOOLS_NOTE_PRECISE = "La première fois, Morvela télécharge les outils de transcription (754 Mo), "
                                           "depuis leurs sites officiels. Rien n'est envoyé hors de l'ordinateur.";
constexpr const char* AI_NOTE = "La première fois, Morvela télécharge l'IA (2,52 Go), depuis ses sites officiels. Tout "
                                "se passe ensuite sur votre ordinateur.";

// The settings file as the last save left it; a write made off the frame is
// waited for first.
template <typename AppType>
Config saved_config(AppType& app, const fs::path& data)
{
    // The wait is compiled only when the app type has a settings_save that can wait. A timeout
    // fails the test, but the file is still loaded.
    if constexpr (requires { app.settings_save.wait_idle(std::chrono::seconds(10)); }) {
        EXPECT_TRUE(app.settings_save.wait_idle(std::chrono::seconds(10)));
    }
    return load_config(data);
}

// The panel, the choice and the tab as their pages draw them from the App.
void panel(App& app, const fs::path& video)
{
    transcription_panel(*app.ui, transcription_panel_inputs(app), app.requests, video);
}

void choice(App& app, bool offer_none)
{
    // tools_on_disk tells the choice what is already installed, so each label can say what is left
    // to download.
    transcription_choice(*app.ui, app.config, tools_on_disk(app), app.requests, offer_none);
}

void tab(App& app)
{
    transcription_tab(*app.ui, app.config, tools_on_disk(app), app.requests);
}

// A running job's handle as the window holds it, the job's end kept by the test.
template <typename Event>
JobHandle<Event> running_handle(std::optional<Sender<Event>>& job_end)
{
    // The receiver goes into the handle with a new cancel flag and an empty worker. The sender
    // goes to `job_end`, so the test decides when and how the job ends.
    auto [sender, receiver] = make_channel<Event>();
    job_end.emplace(std::move(sender));
    return JobHandle<Event>{std::move(receiver), CancelFlag{}, WorkerThread{}};
}

AnalysisOutcome outcome_for(const fs::path& video, size_t phrases, size_t captures)
{
    AnalysisOutcome outcome;
    // video_files derives the result's paths from the video, so the open buttons reach cours.txt
    // and cours.index.md beside cours.mp4.
    outcome.files = video_files(video);
    outcome.segment_count = phrases;
    outcome.slide_count = captures;
    return outcome;
}

// Two plain files in one videos folder: `video` is the one under test, and `other_video` is used
// to check that the panel follows the video shown.
struct PanelFixture : PageFixture {
    fs::path video;
    fs::path other_video;

    PanelFixture()
    {
        d.start();
        video = d.temp.path() / "videos" / "cours.mp4";
        other_video = d.temp.path() / "videos" / "autre.mp4";
        fs::create_directories(video.parent_path());
        write_file_text(video, "video");
        write_file_text(other_video, "video");
        panel_of(video);
    }

    // The panel drawn for `shown`, which the window reads the disk for as the
    // Transcrire page's file.
    void panel_of(const fs::path& shown)
    {
        // The Transcrire page's path is set as well, because the window reads the disk for that
        // file. Drawing a panel for a different path alone would not be read.
        app().pages.transcribe_path = shown.string();
        draw = [this, shown] { panel(app(), shown); };
    }

    // A transcription that runs for a frame, then ends with that failure as
    // its final event; `meanwhile` runs while it is under way.
    void run_and_fail(const std::string& failure, const std::function<void()>& meanwhile = [] {})
    {
        std::optional<Sender<AnalysisEvent>> job_end;
        app().analysis_job.handle = running_handle(job_end);
        // One frame with the job running, so the panel sees it start before it ends.
        show();
        meanwhile();
        ASSERT_TRUE(job_end->send(AnalysisEvent{AnalysisEvent::Failed{failure}}));
        // Polling applies the Failed event to the job record, as the window does between frames;
        // the next `show` draws its end.
        poll_analysis_job(app());
        show();
    }
};

} // namespace

TEST(TranscriptionPanel, WithoutTranscriptOffersToTranscribeWithTheFirstTimeNote)
{
    PanelFixture f;
    f.show();
    EXPECT_TRUE(f.shows("TRANSCRIPTION"));
    EXPECT_TRUE(f.shows(TOOLS_NOTE_PRECISE));
    EXPECT_TRUE(f.offers("Transcrire cet enregistrement"));
    EXPECT_FALSE(f.shows("Mise en forme par l'IA (résumé, chapitres, actions)"));

    // An error switches the offer from "Transcrire" to "Réessayer".
    f.app().analysis_job.error = "FFmpeg a échoué.";
    f.show();
    EXPECT_TRUE(f.shows("FFmpeg a échoué."));
    EXPECT_TRUE(f.offers("Réessayer la transcription"));
    EXPECT_FALSE(f.offers("Transcrire cet enregistrement"));
}

TEST(TranscriptionPanel, RunningJobShowsItsProgressAndCancelRaisesItsFlag)
{
    PanelFixture f;
    std::optional<Sender<AnalysisEvent>> job_end;
    f.app().analysis_job.handle = running_handle(job_end);
    f.app().analysis_job.stage = "Reconnaissance de la parole…";
    f.app().analysis_job.percent = 57;
    f.show();
    EXPECT_TRUE(f.shows("Reconnaissance de la parole…"));
    EXPECT_TRUE(f.shows("57 %"));
    EXPECT_TRUE(f.shows("Vous pouvez continuer à utiliser l'ordinateur ; ne fermez pas Morvela avant la fin."));
    EXPECT_FALSE(f.offers("Transcrire cet enregistrement"));
    EXPECT_FALSE(f.shows("Mise en forme par l'IA (résumé, chapitres, actions)"));

    // A download of unknown size: its label and an empty bar.
    f.app().analysis_job.progress = DownloadProgress{"Modèle de parole", 0, 0};
    f.show();
    EXPECT_TRUE(f.shows("Modèle de parole"));
    EXPECT_TRUE(f.shows("0 %"));
    EXPECT_FALSE(f.shows("57 %"));

    const CancelFlag flag = f.app().analysis_job.handle->cancel;
    ASSERT_TRUE(f.click("Annuler la transcription"));
    EXPECT_TRUE(flag.is_raised());
    // The click only raises the flag; the record stays running until the job sends its end.
    EXPECT_TRUE(f.app().analysis_job.running()) << "the job's own end clears the record";
}

TEST(TranscriptionPanel, ResultOpensThisVideosFilesOnly)
{
    PanelFixture f;
    f.app().analysis_job.result = outcome_for(f.video, 12, 3);
    // `target` ties the result to this video, so only this video's panel shows it.
    f.app().analysis_job.target = f.video;
    f.show();
    EXPECT_TRUE(f.shows("Dossier d'analyse prêt : 12 phrases, 3 captures."));
    EXPECT_TRUE(f.shows("Mise en forme par l'IA (résumé, chapitres, actions)"));
    ASSERT_TRUE(f.click("Ouvrir le texte"));
    ASSERT_TRUE(f.click("Ouvrir l'index"));
    ASSERT_TRUE(f.click("Ouvrir le dossier"));
    // "Ouvrir le texte" opens cours.txt, "Ouvrir l'index" opens cours.index.md, and "Ouvrir le
    // dossier" reveals the video itself.
    EXPECT_EQ(f.d.opened, (std::vector<fs::path>{f.video.parent_path() / "cours.txt",
                                                 f.video.parent_path() / "cours.index.md"}));
    EXPECT_EQ(f.d.revealed, std::vector<fs::path>{f.video});

    // Another video's panel shows that video's own state, never this result.
    f.panel_of(f.other_video);
    f.show();
    EXPECT_FALSE(f.shows("Dossier d'analyse prêt : 12 phrases, 3 captures."));
    EXPECT_FALSE(f.offers("Ouvrir le texte"));
    EXPECT_TRUE(f.offers("Transcrire cet enregistrement"));
}

TEST(TranscriptionPanel, ExistingTranscriptOffersTheAiFormatting)
{
    PanelFixture f;
    write_file_text(f.video.parent_path() / "cours.json", "{}");
    // "#Titre collé" has no blank after the hash, so the text is not counted as formatted.
    write_file_text(f.video.parent_path() / "cours.txt", "#Titre collé\n[00:00:01] Moi : bonjour\n");
    f.show();
    EXPECT_TRUE(f.shows("La transcription de cet enregistrement existe déjà."));
    EXPECT_FALSE(f.offers("Transcrire cet enregistrement"));
    EXPECT_TRUE(f.shows("Mise en forme par l'IA (résumé, chapitres, actions)"));
    EXPECT_TRUE(f.shows(AI_NOTE));
    EXPECT_TRUE(f.offers("Mettre en forme avec l'IA")) << "\"#Titre\" is not a formatted text";
    EXPECT_FALSE(f.shows("Le texte de cet enregistrement est déjà mis en forme."));

    // The new text "# " is seen only after another video is shown and this one is shown again;
    // here a lone "# " reads as already formatted.
    write_file_text(f.video.parent_path() / "cours.txt", "# \n");
    f.panel_of(f.other_video);
    f.show();
    f.panel_of(f.video); // shown again: read again
    f.show();
    EXPECT_TRUE(f.shows("Le texte de cet enregistrement est déjà mis en forme."));
    EXPECT_TRUE(f.offers("Refaire la mise en forme"));
    ASSERT_TRUE(f.click("Ouvrir le texte mis en forme"));
    EXPECT_EQ(f.d.opened, std::vector<fs::path>{f.video.parent_path() / "cours.txt"});

    // The title of this video's own formatting; another video's leaves the sentence.
    f.app().summary_job.result = SummaryOutcome{"Réunion d'équipe", f.video.parent_path() / "cours.txt"};
    f.show();
    EXPECT_TRUE(f.shows("Texte mis en forme : Réunion d'équipe"));
    EXPECT_FALSE(f.shows("Le texte de cet enregistrement est déjà mis en forme."));
    // A result for autre.txt belongs to another video, so the generic sentence comes back.
    f.app().summary_job.result = SummaryOutcome{"Autre", f.video.parent_path() / "autre.txt"};
    f.show();
    EXPECT_TRUE(f.shows("Le texte de cet enregistrement est déjà mis en forme."));
}

// The panel reads the files beside its video off the frame: again when a job
// starts or ends, when the video is chosen or shown again, and every 2
// seconds, the idle window's pace; never in every frame.
TEST(TranscriptionPanel, TheDiskIsReadAgainOnEventsAndEveryTwoSeconds)
{
    PanelFixture f;
    f.show();
    EXPECT_TRUE(f.offers("Transcrire cet enregistrement"));
    write_file_text(f.video.parent_path() / "cours.json", "{}");
    write_file_text(f.video.parent_path() / "cours.txt", "# Titre\n");
    // Two more frames right after the write still show the old state, since nothing asked for a
    // read.
    f.show();
    f.show();
    EXPECT_TRUE(f.offers("Transcrire cet enregistrement")) << "not read in every frame";
    // At 1999 ms no read is due; the next millisecond makes two seconds and the files are read.
    f.d.advance(std::chrono::milliseconds(1999));
    f.show();
    EXPECT_TRUE(f.offers("Transcrire cet enregistrement"));
    f.d.advance(std::chrono::milliseconds(1));
    f.show();
    EXPECT_TRUE(f.shows("La transcription de cet enregistrement existe déjà."));
    EXPECT_TRUE(f.shows("Le texte de cet enregistrement est déjà mis en forme."));

    // A formatting runs and fails: what it left is read at its end.
    write_file_text(f.video.parent_path() / "cours.txt", "[00:00:01] Moi : bonjour\n");
    std::optional<Sender<SummaryEvent>> summary_end;
    f.app().summary_job.handle = running_handle(summary_end);
    f.show();
    ASSERT_TRUE(summary_end->send(SummaryEvent{SummaryEvent::Failed{"Le modèle de langage a échoué."}}));
    poll_summary_job(f.app());
    f.show();
    EXPECT_TRUE(f.offers("Mettre en forme avec l'IA"));

    // Another video is read at once.
    write_file_text(f.video.parent_path() / "autre.json", "{}");
    f.panel_of(f.other_video);
    f.show();
    EXPECT_TRUE(f.shows("La transcription de cet enregistrement existe déjà."));
}

// Two runs that end with the same failure: the second wrote the transcript
// before it stopped (during the captures), and the panel shows it.
TEST(TranscriptionPanel, EachRunsEndIsReadEvenWhenTwoEndAlike)
{
    PanelFixture f;
    // The first run fails with nothing written beside the video, so a retry is offered.
    f.run_and_fail("FFmpeg a échoué.");
    EXPECT_TRUE(f.offers("Réessayer la transcription"));

    // The second run ends with the same failure text, yet it wrote a transcript meanwhile; the
    // panel must read the disk at this end too, not only when the failure changes.
    f.run_and_fail("FFmpeg a échoué.", [&] {
        write_file_text(f.video.parent_path() / "cours.json", "{}");
        write_file_text(f.video.parent_path() / "cours.txt", "[00:00:01] Moi : bonjour\n");
    });
    EXPECT_TRUE(f.shows("La transcription de cet enregistrement existe déjà."));
    EXPECT_FALSE(f.offers("Réessayer la transcription"));
    EXPECT_TRUE(f.offers("Mettre en forme avec l'IA"));
}

TEST(TranscriptionPanel, RunningFormattingShowsItsStageAndCancels)
{
    PanelFixture f;
    write_file_text(f.video.parent_path() / "cours.json", "{}");
    std::optional<Sender<SummaryEvent>> job_end;
    f.app().summary_job.handle = running_handle(job_end);
    f.app().summary_job.stage = "Résumé de la partie 1…";
    // 150 of 100 is shown as "150 %", as given.
    f.app().summary_job.progress = DownloadProgress{"Modèle de langue", 150, 100};
    f.show();
    EXPECT_TRUE(f.shows("Résumé de la partie 1…"));
    EXPECT_TRUE(f.shows("150 %"));
    EXPECT_TRUE(f.shows("Le calcul se fait sur votre ordinateur, en arrière-plan : comptez quelques minutes."));
    EXPECT_FALSE(f.offers("Mettre en forme avec l'IA"));
    const CancelFlag flag = f.app().summary_job.handle->cancel;
    ASSERT_TRUE(f.click("Annuler"));
    EXPECT_TRUE(flag.is_raised());
}

TEST(TranscriptionPanel, ButtonsStartTheJobsThroughTheActions)
{
    // Without a data folder the actions refuse at once, which shows they ran.
    PanelFixture f;
    // Without a data folder the actions fail at once with an error, which proves the buttons
    // reached them.
    f.app().data_folder.reset();
    f.show();
    EXPECT_FALSE(f.shows(TOOLS_NOTE_PRECISE)) << "no data folder, no download note";
    ASSERT_TRUE(f.click("Transcrire cet enregistrement"));
    EXPECT_EQ(f.app().analysis_job.error, "Dossier de données introuvable : transcription impossible.");

    write_file_text(f.video.parent_path() / "cours.json", "{}");
    // Two seconds is the idle read pace, so the new .json is seen and the formatting button
    // appears.
    f.d.advance(std::chrono::seconds(2)); // read at the idle window's pace
    f.show();
    ASSERT_TRUE(f.click("Mettre en forme avec l'IA"));
    EXPECT_EQ(f.app().summary_job.error, "Dossier de données introuvable : résumé impossible.");
}

// ---- The Transcrire page ----

namespace {

struct TranscribePageFixture : PageFixture {
    TranscribePageFixture()
    {
        d.start();
        // Draws the whole Transcrire page: the file field, the browse button and the panel.
        draw = [this] { show_transcribe_page(app()); };
    }
};

} // namespace

TEST(TranscribePage, ChoosingAnotherFileForgetsTheLastResultUnlessAJobRuns)
{
    TranscribePageFixture f;
    const fs::path first = f.d.temp.path() / "premier.mp4";
    const fs::path second = f.d.temp.path() / "second.MP4";
    write_file_text(first, "video");
    write_file_text(second, "video");
    f.app().pages.transcribe_path = first.string();
    // A finished result for the first file, tied to it by `target`, so that choosing another file
    // can be seen to forget it.
    f.app().analysis_job.result = outcome_for(first, 4, 0);
    f.app().analysis_job.target = first;

    // A cancelled dialog changes nothing.
    f.show();
    ASSERT_TRUE(f.click("Parcourir…"));
    // The dialog's title and its single filter of video and audio extensions.
    ASSERT_EQ(f.d.file_dialogs, std::vector<std::string>{"Vidéo à transcrire"});
    EXPECT_EQ(f.d.file_dialog_filters[0].name, "Vidéos et sons");
    EXPECT_EQ(f.d.file_dialog_filters[0].extensions,
              (std::vector<std::string>{"mp4", "mkv", "mov", "avi", "webm", "m4v", "mp3", "wav", "m4a"}));
    EXPECT_EQ(f.app().pages.transcribe_path, first.string());
    EXPECT_TRUE(f.app().analysis_job.result);

    // This time the dialog returns a file, so the path changes and the result and target are
    // cleared, because no job runs.
    f.d.file_to_choose = second;
    ASSERT_TRUE(f.click("Parcourir…"));
    EXPECT_EQ(f.app().pages.transcribe_path, second.string());
    EXPECT_FALSE(f.app().analysis_job.result);
    EXPECT_FALSE(f.app().analysis_job.target);

    // Typing into the field while a job runs keeps its record.
    std::optional<Sender<AnalysisEvent>> job_end;
    f.app().analysis_job.handle = running_handle(job_end);
    f.app().analysis_job.stage = "Extraction du son…";
    // The field is clicked by its id, then typed into; the path grows by the one typed character.
    ASSERT_TRUE(f.click("fichier_a_transcrire"));
    f.type("x");
    EXPECT_EQ(f.app().pages.transcribe_path.size(), second.string().size() + 1) << "typed where the field was clicked";
    EXPECT_TRUE(f.app().analysis_job.running());

    // Once it has ended, typing clears its error.
    f.app().analysis_job = AnalysisJob{};
    f.app().analysis_job.error = TRANSCRIPTION_CANCELLED_TEXT;
    f.type("y");
    EXPECT_FALSE(f.app().analysis_job.error);
}

// Choosing the same file again reads again what lies beside it and in the
// data folder: here the AI engine was installed and the language model
// removed in between.
TEST(TranscribePage, ChoosingTheSameFileAgainReadsTheDiskAgain)
{
    TranscribePageFixture f;
    const fs::path data = *f.d.data_folder;
    const fs::path video = f.d.temp.path() / "cours.mp4";
    write_file_text(video, "video");
    write_file_text(f.d.temp.path() / "cours.json", "{}");
    // Only the language model is on disk and the engine is absent, so the first note gives the
    // engine's size alone: 25 Mo.
    const fs::path language_model = data / MODELS_FOLDER / LANGUAGE_MODEL_FILE;
    const fs::path engine = llama_completion_path(data / TOOLS_FOLDER);
    fs::create_directories(language_model.parent_path());
    fs::create_directories(engine.parent_path());
    write_file_text(language_model, "modèle");
    auto ai_note = [](std::string_view size) {
        return "La première fois, Morvela télécharge l'IA (" + std::string(size) +
               "), depuis ses sites officiels. Tout se passe ensuite sur votre ordinateur.";
    };

    f.d.file_to_choose = video;
    f.show();
    ASSERT_TRUE(f.click("Parcourir…"));
    f.show();
    EXPECT_TRUE(f.shows(ai_note("25 Mo")));

    fs::remove(language_model);
    write_file_text(engine, "moteur");
    // The same file is chosen again without moving the clock. The note now gives 2,50 Go, so the
    // model's removal and the engine's install were read.
    ASSERT_TRUE(f.click("Parcourir…"));
    f.show();
    EXPECT_TRUE(f.shows(ai_note("2,50 Go")));
}

// ---- The transcription choice and the Transcription tab ----

namespace {

std::string model_label(std::string_view name_and_detail, std::string_view size)
{
    // Builds "name (size)"; an empty size gives "name ()", which is how the labels look without a
    // data folder.
    return std::string(name_and_detail) + " (" + std::string(size) + ")";
}

const std::string LIGHT = "Légère : plus rapide, quelques erreurs";
const std::string PRECISE = "Précise : meilleure qualité, plus lente";

} // namespace

TEST(TranscriptionChoice, LabelsTellWhatIsLeftToDownload)
{
    PageFixture f;
    f.d.start();
    f.draw = [&] { choice(f.app(), true); };
    f.show();
    EXPECT_TRUE(f.offers("Sans transcription (rien à télécharger)"));
    EXPECT_TRUE(f.offers(model_label(LIGHT, "environ 370 Mo à télécharger")));
    EXPECT_TRUE(f.offers(model_label(PRECISE, "environ 754 Mo à télécharger")));

    // Without a data folder, the labels give no size.
    f.app().data_folder.reset();
    f.show();
    EXPECT_TRUE(f.offers(model_label(LIGHT, "")));
    EXPECT_TRUE(f.offers(model_label(PRECISE, "")));
}

TEST(TranscriptionChoice, SavesOnlyARealChange)
{
    PageFixture f;
    f.d.start();
    const fs::path data = *f.d.data_folder;
    f.draw = [&] { choice(f.app(), true); };
    const std::string light = model_label(LIGHT, "environ 370 Mo à télécharger");
    const std::string precise = model_label(PRECISE, "environ 754 Mo à télécharger");

    // Transcription off: "Sans transcription" again changes nothing.
    f.show();
    ASSERT_TRUE(f.click("Sans transcription (rien à télécharger)"));
    (void)saved_config(f.app(), data); // nor is a write under way
    EXPECT_FALSE(fs::exists(data / "config.json"));

    // The stored model, picked while transcription is off, turns it on.
    ASSERT_TRUE(f.click(precise));
    EXPECT_TRUE(f.app().config.transcrire_apres_enregistrement);
    EXPECT_EQ(f.app().config.transcription_model, SpeechModel::Precis);
    EXPECT_TRUE(saved_config(f.app(), data).transcrire_apres_enregistrement);

    ASSERT_TRUE(f.click(light));
    EXPECT_EQ(saved_config(f.app(), data).transcription_model, SpeechModel::Rapide);

    // Turning transcription off keeps Rapide as the model.
    ASSERT_TRUE(f.click("Sans transcription (rien à télécharger)"));
    const Config saved = saved_config(f.app(), data);
    EXPECT_FALSE(saved.transcrire_apres_enregistrement);
    EXPECT_EQ(saved.transcription_model, SpeechModel::Rapide) << "the model stays for the next time";
}

TEST(TranscriptionChoice, WithoutTheNoneOptionTheModelIsShownAndTranscriptionUntouched)
{
    PageFixture f;
    f.d.start();
    // The stored model name is not a known model.
    f.app().config = *deserialize_config(R"({"transcription_model": "autre"})");
    f.draw = [&] { choice(f.app(), false); };
    f.show();
    EXPECT_FALSE(f.offers("Sans transcription (rien à télécharger)"));
    // An unknown stored model reads as Précise: clicking it does nothing.
    ASSERT_TRUE(f.click(model_label(PRECISE, "environ 754 Mo à télécharger")));
    EXPECT_EQ(f.app().config.transcription_model, SpeechModel::Precis);
    ASSERT_TRUE(f.click(model_label(LIGHT, "environ 370 Mo à télécharger")));
    EXPECT_EQ(f.app().config.transcription_model, SpeechModel::Rapide);
    // Without the none option, picking a model only changes the model; transcription stays off.
    EXPECT_FALSE(f.app().config.transcrire_apres_enregistrement);
}

TEST(TranscriptionTab, CheckboxSavesAtOnceVocabularyWhenTheFieldIsLeft)
{
    PageFixture f;
    f.d.start();
    const fs::path data = *f.d.data_folder;
    f.draw = [&] { tab(f.app()); };
    f.show();
    EXPECT_TRUE(f.shows("Mots à reconnaître en priorité"));
    EXPECT_TRUE(f.shows("Noms propres, termes métier, séparés par des virgules."));
    EXPECT_TRUE(f.shows("L'IA réécrit le fichier texte : titre, résumé, chapitres et actions. La première fois, elle "
                        "est téléchargée (2,5 Go)."));

    // The checkbox is saved as soon as it is clicked.
    ASSERT_TRUE(f.click("Lancer l'IA automatiquement à la fin de la transcription"));
    EXPECT_TRUE(saved_config(f.app(), data).auto_summarize);

    // The vocabulary field is clicked by its id; typing changes the config in memory only.
    ASSERT_TRUE(f.click("vocabulaire"));
    f.type("Morvela");
    EXPECT_EQ(f.app().config.vocabulary, "Morvela");
    EXPECT_EQ(saved_config(f.app(), data).vocabulary, "") << "not saved while typing";
    // Pressing and releasing the mouse elsewhere over two frames leaves the field, and leaving it
    // saves the vocabulary.
    f.d.h.io().MousePos = ImVec2(400, 640);
    f.d.h.io().MouseDown[0] = true;
    f.show();
    f.d.h.io().MouseDown[0] = false;
    f.show();
    EXPECT_EQ(saved_config(f.app(), data).vocabulary, "Morvela");
}

TEST(TranscribePage, OnlyARegularFileReachesThePanel)
{
    TranscribePageFixture f;
    const fs::path video = f.d.temp.path() / "cours.mp4";
    write_file_text(video, "video");
    const fs::path pipe = f.d.temp.path() / "tube.mp4";
    ASSERT_TRUE(make_named_pipe(pipe));
    struct Case {
        std::string path;
        bool panel;
        bool not_found;
    };
    // Empty and blank paths show neither the panel nor the message. Surrounding blanks and a
    // newline are trimmed before the file is checked. A folder, a named pipe and a missing file
    // show "introuvable".
    for (const Case& c : {Case{"", false, false}, Case{"   ", false, false}, Case{video.string(), true, false},
                          Case{"  " + video.string() + " \n", true, false},
                          Case{f.d.temp.path().string(), false, true}, Case{pipe.string(), false, true},
                          Case{(f.d.temp.path() / "absent.mp4").string(), false, true}}) {
        f.app().pages.transcribe_path = c.path;
        f.show();
        EXPECT_EQ(f.offers("Transcrire cet enregistrement"), c.panel) << c.path;
        EXPECT_EQ(f.shows("Ce fichier est introuvable."), c.not_found) << c.path;
        // Whatever the case, the field keeps the raw text; trimming is used only to look up the
        // file.
        EXPECT_EQ(f.app().pages.transcribe_path, c.path) << "the field keeps the text as typed";
    }
}
