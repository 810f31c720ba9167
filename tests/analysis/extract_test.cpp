/*
 * Checks the pure helpers around audio extraction: the FFmpeg argument list (zero-based track map,
 * mono 16 kHz 16-bit PCM, `-af` only with a filter), the failure text, and the stored and shown
 * words for each Source.
 */
#include "analysis/extract.h"

#include "analysis/source.h"

#include <gtest/gtest.h>

namespace {

TEST(ExtractionArgs, FilterOnlyWhenGiven)
{
    EXPECT_EQ(extraction_args("/v/cours.mp4", 2, "/v/cours.analyse/participants.wav", std::nullopt),
              (std::vector<std::string>{"-v", "error", "-y", "-i", "/v/cours.mp4", "-map", "0:a:2", "-vn", "-ac", "1",
                                        "-ar", "16000", "-c:a", "pcm_s16le", "/v/cours.analyse/participants.wav"}));
    // A name that starts with a dash is still passed as the value after `-i`, with nothing added
    // in front.
    EXPECT_EQ(extraction_args("-dash.mkv", 1, "w/moi.wav", std::string(moi_audio_filter)),
              (std::vector<std::string>{"-v", "error", "-y", "-i", "-dash.mkv", "-map", "0:a:1", "-vn", "-ac", "1",
                                        "-ar", "16000", "-af", "highpass=f=80,dynaudnorm=f=150:g=15:p=0.9", "-c:a",
                                        "pcm_s16le", "w/moi.wav"}));
}

TEST(ExtractionFailureText, CountsTracksFromOne)
{
    // FFmpeg's message is trimmed of the surrounding newlines and spaces, and track index 0 is
    // shown as track 1.
    EXPECT_EQ(extraction_failure_text(0, "\nStream map '0:a:0' matches no streams.\n  "),
              "Extraction de la piste audio 1 impossible : Stream map '0:a:0' matches no streams.");
}

TEST(SourceWords, StoredAndShown)
{
    EXPECT_EQ(source_word(Source::Moi), "moi");
    EXPECT_EQ(source_label(Source::Participants), "Participants");
    EXPECT_EQ(source_from_word("participants"), Source::Participants);
    // Stored words are matched case-sensitively, so the shown label does not parse back.
    EXPECT_EQ(source_from_word("Moi"), std::nullopt);
}

} // namespace
