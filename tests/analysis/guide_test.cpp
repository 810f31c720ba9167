/*
 * Checks the Markdown folder guide. render_folder_guide turns a GuideInput into a header, an
 * information list, file links and the reading help. It then adds marker, arrival and slide
 * sections only when the input has them. nearest_phrase picks the phrase quoted beside each time.
 * link_target percent-encodes names for link targets and link_text escapes them for link text, so
 * odd on-disk names still show as UTF-8 and lead to their bytes.
 */
#include "analysis/guide.h"

#include <gtest/gtest.h>

namespace {

// The reading help every guide carries after its file list, whatever the input.
const std::string reading_help = "## Comment lire ce dossier\n\n"
                                 "- Chaque phrase de la transcription commence par son heure `[HH:MM:SS]` dans la vidéo, "
                                 "puis sa source.\n"
                                 "- **Moi** = la personne qui a lancé l'enregistrement (son micro). **Participants** = "
                                 "tout ce qui vient de l'application de visio (le formateur et les autres).\n"
                                 "- La reconnaissance vocale peut se tromper, surtout sur les noms propres et les mots "
                                 "anglais : recouper avec les captures.\n"
                                 "- Les captures sont prises à chaque changement marqué de l'écran ; leur nom contient "
                                 "l'heure.\n\n";

// A minimal input with no start, visio, markers, arrivals, slides or warnings, so only the
// sections every guide has appear; 65,000 ms renders as 00:01:05.
GuideInput plain_input()
{
    GuideInput input;
    input.title = "cours";
    input.duration_ms = 65'000;
    input.engine = "whisper.cpp";
    input.model = "ggml-small-q5_1.bin";
    input.video_name = "cours.mp4";
    input.json_name = "cours.json";
    input.srt_name = "cours.srt";
    input.vtt_name = "cours.vtt";
    input.txt_name = "cours.txt";
    // One phrase from Moi and two from Participants give the counts in the information list; the
    // "|" in the second one tests the table handling below.
    input.segments = {
        {1'000, 2'000, Source::Participants, "Bonjour à tous"},
        {3'000, 4'000, Source::Moi, "Bonjour | merci"},
        {9'000, 12'000, Source::Participants, "On commence"},
    };
    return input;
}

TEST(RenderFolderGuide, WithoutSessionMarkersOrSlides)
{
    // With no markers or slides their counts are 0 and their sections are left out; names without
    // spaces are linked as they are.
    EXPECT_EQ(render_folder_guide(plain_input()),
              "# Dossier d'analyse : cours\n\n"
              "Ce dossier a été produit par Morvela à partir d'un enregistrement de visioconférence. Tout est local : "
              "rien n'a été envoyé hors de l'ordinateur.\n\n"
              "## Informations\n\n"
              "- Durée : 00:01:05\n"
              "- Transcription : whisper.cpp (ggml-small-q5_1.bin), langue : français\n"
              "- Phrases : 3 au total (1 de « Moi », 2 de « Participants »)\n"
              "- Moments importants : 0\n"
              "- Captures de diapositives : 0\n\n"
              "## Fichiers\n\n"
              "- Vidéo : [cours.mp4](cours.mp4)\n"
              "- Transcription complète (à lire en premier) : [cours.txt](cours.txt)\n"
              "- Transcription structurée (JSON, avec les moments importants) : [cours.json](cours.json)\n"
              "- Sous-titres : [cours.srt](cours.srt) et [cours.vtt](cours.vtt)\n\n"
            + reading_help);
}

TEST(RenderFolderGuide, EverySection)
{
    GuideInput input = plain_input();
    input.title = "mon cours";
    // Without a duration the duration line is dropped, and the start and visio lines appear in its
    // place.
    input.duration_ms.reset();
    input.video_name = "mon cours.mp4";
    input.txt_name = "mon cours.txt";
    input.started_at = "2025-03-14T09:30:00+01:00";
    input.visio = "teams-nouveau";
    // The 500 ms marker precedes every phrase, so it gets a time and no phrase; the 3,500 ms one
    // quotes the Moi phrase that starts at 3,000.
    input.markers_ms = {500, 3'500};
    input.arrivals_ms = {10'000};
    // The slide at 0 ms gets an empty phrase cell; in the table the "|" of the quoted phrase
    // becomes "/" so the row keeps its three cells.
    input.slides = {{0, "mon cours.captures/0001_00h00m00s.png"}, {3'200, "mon cours.captures/0002_00h00m03s.png"}};
    input.warnings = {"un", "deux"};
    // Only the video and text names change, so the JSON and subtitle links keep the plain input's
    // names; warnings follow the counts as quoted lines.
    EXPECT_EQ(render_folder_guide(input),
              "# Dossier d'analyse : mon cours\n\n"
              "Ce dossier a été produit par Morvela à partir d'un enregistrement de visioconférence. Tout est local : "
              "rien n'a été envoyé hors de l'ordinateur.\n\n"
              "## Informations\n\n"
              "- Début : 2025-03-14T09:30:00+01:00\n"
              "- Logiciel de visio : teams-nouveau\n"
              "- Transcription : whisper.cpp (ggml-small-q5_1.bin), langue : français\n"
              "- Phrases : 3 au total (1 de « Moi », 2 de « Participants »)\n"
              "- Moments importants : 2\n"
              "- Arrivées de nouveaux intervenants : 1\n"
              "- Captures de diapositives : 2\n\n"
              "> Attention : un\n"
              "> Attention : deux\n"
              "## Fichiers\n\n"
              "- Vidéo : [mon cours.mp4](mon%20cours.mp4)\n"
              "- Transcription complète (à lire en premier) : [mon cours.txt](mon%20cours.txt)\n"
              "- Transcription structurée (JSON, avec les moments importants) : [cours.json](cours.json)\n"
              "- Sous-titres : [cours.srt](cours.srt) et [cours.vtt](cours.vtt)\n\n"
            + reading_help
            + "## Moments importants\n\n"
              "Posés par la personne pendant la séance.\n\n"
              "- `00:00:00`\n"
              "- `00:00:03` — phrase la plus proche : Moi : Bonjour | merci\n\n"
              "## Nouveaux intervenants\n\n"
              "Arrivées notées par la personne pendant la séance.\n\n"
              "- `00:00:10` — phrase la plus proche : Participants : On commence\n\n"
              "## Captures de diapositives\n\n"
              "| Heure | Image | Phrase proche |\n"
              "|---|---|---|\n"
              "| `00:00:00` | ![](mon%20cours.captures/0001_00h00m00s.png) |  |\n"
              "| `00:00:03` | ![](mon%20cours.captures/0002_00h00m03s.png) | Moi : Bonjour / merci |\n\n");
}

TEST(NearestPhrase, LatestStartAtOrBeforeTheTime)
{
    std::vector<TranscriptSegment> phrases = {
        {1'000, 2'000, Source::Moi, "un"},
        {1'000, 1'500, Source::Participants, "  deux  "},
        {5'000, 6'000, Source::Moi, std::string(140, 'e')},
        {7'000, 8'000, Source::Moi, "é" + std::string(140, 'x')},
    };
    // No phrase starts at or before 999 ms.
    EXPECT_EQ(nearest_phrase(phrases, 999), std::nullopt);
    // Two phrases start at 1,000 ms: the later one in the list wins, with its surrounding spaces
    // trimmed.
    EXPECT_EQ(nearest_phrase(phrases, 1'000), "Participants : deux");
    EXPECT_EQ(nearest_phrase(phrases, 4'999), "Participants : deux");
    // 140 characters fit whole; at 141 the text is cut to 140 characters plus "…", counting é as
    // one character though it takes two bytes.
    EXPECT_EQ(nearest_phrase(phrases, 5'000), "Moi : " + std::string(140, 'e'));
    EXPECT_EQ(nearest_phrase(phrases, 9'000), "Moi : é" + std::string(139, 'x') + "…");
    // An empty list gives nothing.
    EXPECT_EQ(nearest_phrase({}, 9'000), std::nullopt);

    // The guide finds the same phrases; unsorted ones are scanned from the end.
    GuideInput input = plain_input();
    input.segments = phrases;
    input.markers_ms = {4'999};
    const std::string sorted_guide = render_folder_guide(input);
    EXPECT_NE(sorted_guide.find("- `00:00:04` — phrase la plus proche : Participants : deux\n"), std::string::npos);
    // After the swap the list ends with the 1,000 ms phrase "un". Scanning from the end, it is the
    // first phrase at or before 4,999 ms, so it is quoted instead of the later-starting "deux".
    std::swap(input.segments[0], input.segments[3]);
    const std::string unsorted_guide = render_folder_guide(input);
    EXPECT_NE(unsorted_guide.find("- `00:00:04` — phrase la plus proche : Moi : un\n"), std::string::npos);
}

} // namespace

// Percent-encoding uses upper-case hex. Unreserved and sub-delimiter characters, "/" and complete
// UTF-8 sequences are kept, and any other byte, including one of a broken sequence, is encoded.
TEST(LinkTarget, EncodesWhatAViewerWouldReadOtherwise)
{
    struct Case {
        std::string name;
        std::string target;
    };
    const Case cases[] = {
        {"mon cours.mp4", "mon%20cours.mp4"},
        {"copie 100%.mkv", "copie%20100%25.mkv"},                     // "%" would start an escape
        {"caf\xE9.mp3", "caf%E9.mp3"},                                // not UTF-8: the byte, encoded
        {"réunion équipe.mkv", "réunion%20équipe.mkv"},               // UTF-8 letters stay
        {"a(1).mkv", "a%281%29.mkv"},                                 // a ")" would end the link
        {"q?#[x]<y>\"|\\^`{}:.mkv", "q%3F%23%5Bx%5D%3Cy%3E%22%7C%5C%5E%60%7B%7D%3A.mkv"},
        {"tab\there\n.mkv", "tab%09here%0A.mkv"},
        {"a-b_c.d~e!$&'*+,;=@.mkv", "a-b_c.d~e!$&'*+,;=@.mkv"},
        {"dossier/0001_00h00m00s.png", "dossier/0001_00h00m00s.png"}, // the folder separator stays
        {"\xC3", "%C3"},                                              // a sequence cut short
    };
    for (const Case& c : cases)
        EXPECT_EQ(link_target(c.name), c.target) << c.name;
}

// Brackets and backslashes in a name would cut the link's text short or
// vanish in a Markdown viewer: they are escaped, and the link still leads to
// the name's bytes.
TEST(LinkText, EscapesWhatWouldEndTheLinkTextEarly)
{
    struct Case {
        std::string name;
        std::string text;
    };
    // Each "[", "]" and backslash gets a backslash in front; parentheses are left alone in the
    // text.
    const Case cases[] = {
        {"cours.mkv", "cours.mkv"},
        {"a]b.mkv", "a\\]b.mkv"},
        {"[brouillon.mkv", "\\[brouillon.mkv"},
        {"[x] (1).mkv", "\\[x\\] (1).mkv"},
        {"a\\b.mkv", "a\\\\b.mkv"},
        {"\\]", "\\\\\\]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(link_text(c.name), c.text) << c.name;

    // The same name is escaped for the link text and percent-encoded for the target,
    // independently.
    GuideInput input = plain_input();
    input.video_name = "réunion]v2.mkv";
    const std::string guide = render_folder_guide(input);
    EXPECT_NE(guide.find("- Vidéo : [réunion\\]v2.mkv](réunion%5Dv2.mkv)\n"), std::string::npos) << guide;
}

// Names are given with their bytes as on disk: the guide shows them as UTF-8
// text and links to the bytes, so the guide is UTF-8 and every link leads to
// its file.
TEST(RenderFolderGuide, OddNamesAreShownAsTextAndLinkedEncoded)
{
    GuideInput input = plain_input();
    // The title is already given as text containing U+FFFD.
    input.title = "caf\uFFFD";
    input.video_name = "caf\xE9.mkv";
    input.txt_name = "copie 100%.txt";
    input.slides = {{0, "caf\xE9.captures/0001_00h00m00s.png"}};
    const std::string guide = render_folder_guide(input);
    // The lone byte of the video name shows as U+FFFD in the text, while the target encodes the
    // byte itself.
    EXPECT_NE(guide.find("- Vidéo : [caf\uFFFD.mkv](caf%E9.mkv)\n"), std::string::npos) << guide;
    EXPECT_NE(guide.find("(à lire en premier) : [copie 100%.txt](copie%20100%25.txt)\n"), std::string::npos) << guide;
    EXPECT_NE(guide.find("| ![](caf%E9.captures/0001_00h00m00s.png) |"), std::string::npos) << guide;
    // No raw copy of that byte reaches the guide, so the whole guide stays valid UTF-8.
    EXPECT_EQ(guide.find('\xE9'), std::string::npos);
}
