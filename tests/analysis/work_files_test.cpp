/*
 * Checks is_run_file, which tells the files a transcription run writes in its work folder apart
 * from others kept there. It matches exact lowercase names, and chunk results only as moi or
 * participants, then .part, four or more digits and .json.
 */
#include "analysis/work_files.h"

#include <gtest/gtest.h>

TEST(WorkFiles, TheRunsOwnFilesAreKnownByName)
{
    struct Case {
        const char* name;
        bool runs;
    };
    const Case cases[] = {
        {"origine.txt", true},          {"moi.wav", true},
        {"participants.wav", true},     {"moi.part.wav", true},
        {"moi.part0000.json", true},    {"participants.part10000.json", true},
        {"moi.json", false},            {"participants.json", false},
        {"consigne-resume.txt", false}, {"moi.part0000", false},
        {"moi.part000.json", false},    {"moi.part00a0.json", false},
        {"autre.part0000.json", false}, {"notes.txt", false},
        {"Moi.wav", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_run_file(c.name), c.runs) << c.name;
    // The names built by chunk_result_name must be recognised and those of whole_source_name must
    // not, which ties the rule to the names the code makes.
    EXPECT_TRUE(is_run_file(chunk_result_name(Source::Participants, 3)));
    EXPECT_FALSE(is_run_file(whole_source_name(Source::Moi)));
}
