/*
 * Tests the summary job on files in a temporary folder, with a scripted engine that returns queued
 * answers in order and records each prompt. read_summary_input finds the transcript beside the
 * video and refuses a missing or short one. chapter_count_for turns the time span of the lines
 * into a chapter limit. format_transcript asks for an analysis and an actions list per part, plus
 * one merge when there are several parts, then rewrites the transcript file and the analysis
 * guide. On a failure both files must stay byte for byte as they were, and a second run must
 * reproduce the first.
 */
#include "analysis/summary/summary_run.h"

#include "support/scripted_ai_engine.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// A transcript as the transcription writes it: `count` lines a minute apart,
// each of `words` words.
std::string transcript(size_t count, size_t words = 8)
{
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        // Line i is stamped i minutes in and alternates speakers, so i = 3 reads "[00:03:00]
        // Participants :". The stamp, speaker and colon count as three words, which is why the
        // loop starts at 3 and each line holds exactly `words` words.
        text += "[" + hms_text(i * 60'000) + "] " + (i % 2 ? "Participants :" : "Moi :");
        for (size_t w = 3; w < words; ++w)
            text += " mot" + std::to_string(w);
        text += "\n";
    }
    return text;
}

// On success the automatic summary block goes right after this first heading, ahead of the
// existing text. On a failure the file must still equal this string.
const std::string guide = "# Dossier d'analyse : cours\n\nCe dossier a été produit par Morvela.\n";

// Members are initialised in declaration order, so folder must come before the paths built from
// it. The video path is never created, and the tests pass with no file there.
struct Recording {
    TempFolder folder;
    fs::path video = folder.path() / "cours.mp4";
    fs::path text = folder.path() / "cours.txt";
    fs::path index = folder.path() / "cours.index.md";

    Recording(const std::string& transcript_text, bool with_guide = true)
    {
        write_file_text(text, transcript_text);
        if (with_guide)
            write_file_text(index, guide);
    }

    // The job's steps after the engine is installed, as the job thread runs them.
    std::expected<SummaryOutcome, std::string> format(ScriptedAiEngine& engine, RecordedSummaryEvents& events)
    {
        // Reading fails before any engine call, and its message is passed on unchanged.
        auto input = read_summary_input(video);
        if (!input)
            return std::unexpected(input.error());
        return format_transcript(video, *input, engine.runner(), events.sink());
    }
};

// Each answer ends with the engine's end marker, which never reaches the document. Items use the
// "- hh:mm:ss | ..." form.
const std::string chapters_answer = "TITRE: Budget\nRESUME: Le bilan.\nCHAPITRES:\n- 00:00:00 | Accueil | On se salue.\n"
                                    "- 00:03:00 | Budget | Le budget. [end of text]";
const std::string actions_answer = "ACTIONS:\n- 00:02:00 | À faire : envoyer le budget.\n [end of text]";

} // namespace

TEST(ReadSummaryInput, RefusesMissingOrShortTranscripts)
{
    TempFolder folder;
    EXPECT_EQ(read_summary_input(folder.path() / "cours.mp4"),
              std::unexpected("Pas de transcription pour cet enregistrement : transcrivez-le d'abord."));
    // A lone 0xE9 byte is not valid UTF-8. The file gets the missing-transcript message rather
    // than the too-short one, so it is refused before its words are counted.
    write_file_text(folder.path() / "cours.txt", "[00:00:01] Moi : Caf\xE9 au lait et encore bien des mots ici\n");
    EXPECT_EQ(read_summary_input(folder.path() / "cours.mp4"),
              std::unexpected("Pas de transcription pour cet enregistrement : transcrivez-le d'abord."));

    // 14 words of timed lines; untimed lines do not count.
    write_file_text(folder.path() / "cours.txt",
                    "Des mots sans heure qui ne comptent pas du tout ici\n[00:00:01] Moi : un deux trois\n"
                    "[00:00:02] Moi : un deux trois\n[00:00:03] Moi\n");
    EXPECT_EQ(read_summary_input(folder.path() / "cours.mp4"),
              std::unexpected("La transcription est trop courte pour être mise en forme."));
    // Three stamp words plus twelve make 15, one more than the rejected 14 above, and the text is
    // kept exactly as read.
    write_file_text(folder.path() / "cours.txt", "[00:00:01] Moi : un deux trois quatre cinq six sept huit neuf dix onze douze\n");
    auto input = read_summary_input(folder.path() / "cours.mp4");
    ASSERT_TRUE(input);
    EXPECT_EQ(input->working_text, "[00:00:01] Moi : un deux trois quatre cinq six sept huit neuf dix onze douze\n");
    EXPECT_EQ(input->text_path, folder.path() / "cours.txt");
}

TEST(ChapterCount, FollowsThePartsSpan)
{
    // Lines at 1,000 and 1,000 + ms show that the count follows the gap between the first and last
    // times, not the last time itself.
    auto span = [](uint64_t ms) { return std::vector<TimedLine> {{"[a] x", 1'000}, {"[b] y", 1'000 + ms}}; };
    // No lines gives the minimum of 3. The pins below put 4 at exactly 12 minutes, 6 just under
    // 21, 7 at 21, and still 7 at ten hours, so 7 is the cap.
    EXPECT_EQ(chapter_count_for({}), 3u);
    EXPECT_EQ(chapter_count_for(span(11 * 60'000 + 59'000)), 3u);
    EXPECT_EQ(chapter_count_for(span(12 * 60'000)), 4u);
    EXPECT_EQ(chapter_count_for(span(20 * 60'000 + 59'000)), 6u);
    EXPECT_EQ(chapter_count_for(span(21 * 60'000)), 7u);
    EXPECT_EQ(chapter_count_for(span(10 * 3'600'000)), 7u);
    // Lines out of order do not yield a 5,000,000 ms span, and the count stays at the minimum.
    EXPECT_EQ(chapter_count_for({{"[b] y", 5'000'000}, {"[a] x", 0}}), 3u);
}

TEST(FormatTranscript, FormatsAOnePartTranscriptAndItsGuide)
{
    // Eight short lines fit one part, so exactly two prompts are sent and the stage names carry no
    // part numbers.
    Recording recording(transcript(8));
    ScriptedAiEngine engine {{chapters_answer, actions_answer}};
    RecordedSummaryEvents events;
    auto outcome = recording.format(engine, events);
    ASSERT_TRUE(outcome) << outcome.error();
    // The title comes from the TITRE line, and the outcome points at the transcript file, which is
    // rewritten in place.
    EXPECT_EQ(*outcome, (SummaryOutcome {"Budget", recording.text}));
    EXPECT_EQ(events.stages(),
              (std::vector<std::string> {"Mise en forme de la transcription", "Recherche des actions et des décisions"}));
    ASSERT_EQ(engine.prompts.size(), 2u);
    // The lines run from 0 to 7 minutes, which is under 12, so the analysis prompt allows 3
    // chapters.
    EXPECT_NE(engine.prompts[0].find(", 3 au plus,"), std::string::npos);
    EXPECT_NE(engine.prompts[0].find("Transcription :\n[00:00:00] Moi :"), std::string::npos);
    EXPECT_NE(engine.prompts[1].find("ACTIONS:"), std::string::npos);
    EXPECT_EQ(engine.working_folders[0], recording.folder.path() / "cours.analyse");
    EXPECT_TRUE(fs::is_directory(recording.folder.path() / "cours.analyse"));

    std::string text = read_file_text(recording.text);
    EXPECT_TRUE(text.starts_with("# Budget\n\n")) << text;
    // The item "00:02:00 | À faire : …" becomes a list line with its time in brackets, and the end
    // marker is dropped.
    EXPECT_NE(text.find("## Actions et décisions\n\n- [00:02:00] À faire : envoyer le budget.\n\n"), std::string::npos);
    EXPECT_NE(text.find("### [00:03:00] Budget\n\n[00:03:00] Participants :"), std::string::npos);
    // Whatever is inserted, the timed lines read back from the new file are exactly those of the
    // input.
    EXPECT_EQ(transcript_lines_of_file(text), parse_transcript_lines(transcript(8)));
    EXPECT_TRUE(read_file_text(recording.index).starts_with("# Dossier d'analyse : cours\n\n<!-- resume-auto -->\n"
                                                            "## Résumé automatique : Budget\n"));
}

TEST(FormatTranscript, MergesTheSummariesOfSeveralParts)
{
    // 40 lines of 100 words: parts of 18, 18 and 4 lines.
    Recording recording(transcript(40, 100));
    // Answers are consumed in call order: analysis then actions for each part, then the merge,
    // seven in all. Part 2 has no CHAPITRES section and no actions, and neither stops the run.
    ScriptedAiEngine engine {{
                                 "TITRE: Un\nRESUME: Partie un.\nCHAPITRES:\n- 00:00:00 | Début | a [end of text]",
                                 "ACTIONS:\n- 00:10:00 | À faire : envoyer le budget. [end of text]",
                                 "TITRE: Deux\nRESUME: Partie deux. [end of text]",
                                 "ACTIONS:\n- aucune [end of text]",
                                 "TITRE: Trois\nRESUME: Partie trois.\nCHAPITRES:\n- 00:37:00 | Fin | b [end of text]",
                                 "ACTIONS:\n- 00:39:00 | Décision : Envoyer le budget.\n- Relancer le client. [end of text]",
                                 "TITRE: Réunion entière\nRESUME: Tout. [end of text]",
                             }};
    RecordedSummaryEvents events;
    auto outcome = recording.format(engine, events);
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome->title, "Réunion entière");
    EXPECT_EQ(events.stages(), (std::vector<std::string> {
                                   "Analyse de la partie 1 sur 3",
                                   "Actions et décisions de la partie 1 sur 3",
                                   "Analyse de la partie 2 sur 3",
                                   "Actions et décisions de la partie 2 sur 3",
                                   "Analyse de la partie 3 sur 3",
                                   "Actions et décisions de la partie 3 sur 3",
                                   "Rédaction du résumé d'ensemble",
                               }));
    // Part 1 spans 17 minutes, part 3 three.
    EXPECT_NE(engine.prompts[0].find(", 5 au plus,"), std::string::npos);
    // Prompt 4 is part 3's analysis, since each part takes two prompts.
    EXPECT_NE(engine.prompts[4].find(", 3 au plus,"), std::string::npos);
    // The merge prompt lists each part's RESUME on its own line in part order, with the chat end
    // marker right after the last one.
    EXPECT_NE(engine.prompts[6].find("Résumés :\nPartie un.\nPartie deux.\nPartie trois.<|im_end|>"), std::string::npos);

    std::string text = read_file_text(recording.text);
    // Actions from all parts are gathered in order. The untimed one is kept without brackets, and
    // part 3's decision that repeats "envoyer le budget" does not appear. The plan numbers
    // chapters from every part.
    EXPECT_NE(text.find("## Résumé\n\nTout.\n\n## Actions et décisions\n\n- [00:10:00] À faire : envoyer le budget.\n"
                        "- Relancer le client.\n\n## Plan\n\n1. [00:00:00] Début : a\n2. [00:37:00] Fin : b\n\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(transcript_lines_of_file(text), parse_transcript_lines(transcript(40, 100)));
}

TEST(FormatTranscript, LeavesBothFilesAsTheyWereOnAFailure)
{
    struct Case {
        std::string name;
        std::deque<std::expected<std::string, std::string>> outputs;
        std::string error;
    };
    // Each case lists the engine's answers in call order. A std::unexpected entry fails that call,
    // and its message must come back as is. In the last case the empty actions answers are
    // tolerated, and only the empty merge answer fails.
    const Case cases[] = {
        {"cancel during the second part",
         {"TITRE: Un [end of text]", "ACTIONS:\n- aucune [end of text]", std::unexpected("Travail de l'IA annulé.")},
         "Travail de l'IA annulé."},
        {"empty chapters answer", {""}, "L'IA n'a pas produit de résultat exploitable : réessayez."},
        {"chapters answer that lost everything but a cut item",
         {"- 00:00:00 | Acc"},
         "L'IA n'a pas produit de résultat exploitable : réessayez."},
        {"engine failure on actions",
         {"TITRE: Un [end of text]", std::unexpected("Le moteur d'IA s'est arrêté avec une erreur.")},
         "Le moteur d'IA s'est arrêté avec une erreur."},
        {"unusable final merge",
         {"TITRE: Un [end of text]", "", "TITRE: Deux [end of text]", "", "TITRE: Trois [end of text]", "", ""},
         "L'IA n'a pas produit de résumé exploitable : réessayez."},
    };
    const std::string original = transcript(40, 100);
    for (const auto& c : cases) {
        Recording recording(original);
        ScriptedAiEngine engine {c.outputs};
        RecordedSummaryEvents events;
        EXPECT_EQ(recording.format(engine, events), std::unexpected(c.error)) << c.name;
        // Both files are compared with their first contents, so even a failure after several parts
        // leaves no partial write.
        EXPECT_EQ(read_file_text(recording.text), original) << c.name;
        EXPECT_EQ(read_file_text(recording.index), guide) << c.name;
    }
}

// An answer that lost its tail still formats, with every transcript line.
TEST(FormatTranscript, KeepsEveryLineWhenAnswersAreCut)
{
    // No guide is written here, to check that formatting does not create one.
    Recording recording(transcript(8), false);
    // Both answers stop mid-word. The cut summary is kept as is, and the actions section reads "-
    // aucune". With no CHAPITRES section, the transcript follows its heading unchanged.
    ScriptedAiEngine engine {{"TITRE: Budget\nRESUME: Le bilan de la ré", "ACTIONS:\n- au"}};
    RecordedSummaryEvents events;
    auto outcome = recording.format(engine, events);
    ASSERT_TRUE(outcome) << outcome.error();
    std::string text = read_file_text(recording.text);
    EXPECT_NE(text.find("## Résumé\n\nLe bilan de la ré\n\n## Actions et décisions\n\n- aucune\n\n## Transcription\n\n"
                        + transcript(8)),
              std::string::npos)
        << text;
    EXPECT_FALSE(fs::exists(recording.index));
}

// The model may start its summary with a time, as it is told to copy times:
// running the job again must not take that summary for a transcript line.
TEST(FormatTranscript, RerunningGivesTheSameDocument)
{
    Recording recording(transcript(8));
    // Title and summary both open with a time stamp, which is the case where a rerun could take
    // summary text for a transcript line.
    const std::string bracketed = "TITRE: [00:00:01] Budget\nRESUME: [00:00:01] Moi : tout commence.\nCHAPITRES:\n"
                                  "- 00:04:00 | Suite | x [end of text]";
    ScriptedAiEngine engine {{bracketed, actions_answer, bracketed, actions_answer}};
    RecordedSummaryEvents events;
    ASSERT_TRUE(recording.format(engine, events));
    const std::string first_text = read_file_text(recording.text);
    const std::string first_guide = read_file_text(recording.index);
    ASSERT_TRUE(recording.format(engine, events));
    EXPECT_EQ(read_file_text(recording.text), first_text);
    // The guide is unchanged too, so the automatic block is replaced, not added a second time.
    EXPECT_EQ(read_file_text(recording.index), first_guide);
    // Prompt 2 is the second run's analysis prompt. Being equal to the first shows it got the same
    // transcript lines and none from the inserted summary.
    EXPECT_EQ(engine.prompts[2], engine.prompts[0]);
}

TEST(RunSummary, PreparesTheEngineOnlyForALongEnoughTranscript)
{
    int preparations = 0;
    ScriptedAiEngine engine {{chapters_answer, actions_answer}};
    RecordedSummaryEvents events;
    auto prepare = [&]() -> std::expected<AiEngineRun, std::string> {
        ++preparations;
        return engine.runner();
    };
    {
        // A too-short transcript fails before preparation, so no engine is prepared for it.
        Recording recording("[00:00:01] Moi : trop court\n");
        EXPECT_EQ(run_summary({"donnees", recording.video}, prepare, events.sink()),
                  std::unexpected("La transcription est trop courte pour être mise en forme."));
        EXPECT_EQ(preparations, 0);
    }
    {
        Recording recording(transcript(8));
        // A preparation failure is returned unchanged, and the transcript is left as it was.
        auto failed = [] { return std::expected<AiEngineRun, std::string>(std::unexpected("Téléchargement impossible.")); };
        EXPECT_EQ(run_summary({"donnees", recording.video}, failed, events.sink()),
                  std::unexpected("Téléchargement impossible."));
        EXPECT_EQ(read_file_text(recording.text), transcript(8));
    }
    {
        Recording recording(transcript(8));
        auto outcome = run_summary({"donnees", recording.video}, prepare, events.sink());
        ASSERT_TRUE(outcome) << outcome.error();
        EXPECT_EQ(outcome->title, "Budget");
        // The accepted transcript triggers exactly one preparation.
        EXPECT_EQ(preparations, 1);
    }
}
