/*
 * Checks the pieces that install one tool folder under the tools folder: install_tool_archive,
 * replace_tool_folder and install_local_programs. The fixture's install fetches an archive for the
 * "whisper" folder with the loopback setup and records progress; archive_asset serves fresh zip
 * bytes at one fixed path and returns the asset with its digest. The tests show that the digest's
 * form is checked before any request, that a staging folder replaces the installed folder whole
 * and leaves nothing else, that unsafe paths and size limits stop extraction while the old folder
 * survives, that a symlinked folder is replaced without touching its target, and that local
 * programs are copied with progress and execute bits.
 */
#include "tools/tool_archive.h"

#include "support/https_test_server.h"
#include "support/temp_folder.h"
#include "support/tool_fixtures.h"
#include "support/zip_builder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Exact error texts the tests expect from extraction.
const std::string UNSAFE = "Chemin dangereux dans l'archive : extraction annulée.";
const std::string TOO_LARGE = "L'archive est anormalement volumineuse : extraction annulée.";

// Turns a result into "success" or its error text for comparison.
std::string outcome(const std::expected<void, std::string>& result)
{
    return result ? std::string("success") : result.error();
}

// Sorted because directory_iterator gives no fixed order.
std::vector<std::string> names_in(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ToolArchive : public ::testing::Test {
protected:
    fs::path tools() const { return temp.path() / "outils"; }

    // With TopFolder::Drop, the test at 315 expects the contents of the archive's Release/ folder
    // at the top of the tool folder and the root LICENSE gone.
    std::expected<void, std::string> install(const Asset& asset, TopFolder top = TopFolder::Drop)
    {
        return install_tool_archive(asset, tools(), "whisper", top, "whisper.cpp (reconnaissance vocale)",
                                    [&](DownloadProgress p) { reports.push_back(std::move(p)); }, setup);
    }
    Asset archive_asset(const std::vector<ZipEntry>& entries)
    {
        // Each call answers the same path with the new bytes, so the latest archive is the one
        // fetched.
        return served_asset(server, "/dl/w.zip", "whisper-bin-x64.zip", zip_bytes(entries));
    }

    HttpsTestServer server;
    ToolsSetup setup = loopback_tools_setup(server);
    TempFolder temp;
    std::vector<DownloadProgress> reports;
};

} // namespace

// Each digest is refused before fetching: a missing one, a sha512 one, "sha256" without a colon
// and an md5 one.
TEST_F(ToolArchive, DigestsAreRequiredBeforeAnythingIsFetched)
{
    Asset asset = archive_asset({{"top/whisper-cli", "x"}});
    struct Case {
        std::optional<std::string> digest;
        std::string text;
    };
    const Case cases[] = {
        {std::nullopt, "Aucune empreinte publiée pour whisper-bin-x64.zip : téléchargement refusé."},
        {"sha512:" + std::string(128, 'a'), "Empreinte inattendue pour whisper-bin-x64.zip."},
        {"sha256", "Empreinte inattendue pour whisper-bin-x64.zip."},
        {"md5:abc", "Empreinte inattendue pour whisper-bin-x64.zip."},
    };
    for (const Case& c : cases) {
        asset.digest = c.digest;
        EXPECT_EQ(outcome(install(asset)), c.text);
    }
    // Checked after all cases: none of them sent a request or created the tools folder.
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(fs::exists(tools()));
}

TEST_F(ToolArchive, InstallsTheWholeFolderAndLeavesNothingElse)
{
    // A leftover staging folder and an old installed file; a successful install must remove both.
    fs::create_directories(tools() / "whisper.staging" / "stale");
    fs::create_directories(tools() / "whisper");
    write_file_text(tools() / "whisper" / "old.dll", "old");
    Asset asset = archive_asset({{"LICENSE", "mit"},
                                 {"Release/", ""},
                                 {"Release/" + program_file_name("whisper-cli"), "#!/bin/sh\n"},
                                 {"Release/ggml.dll", "lib"}});
    // The whole digest is upper-cased, prefix included.
    for (char& c : *asset.digest)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c))); // "SHA256:..." is not accepted
    EXPECT_EQ(outcome(install(asset)), "Empreinte inattendue pour whisper-bin-x64.zip.");
    // substr(7) skips the seven characters of "SHA256:", keeping the hexadecimal upper-case.
    asset.digest = "sha256:" + asset.digest->substr(7); // upper-case hexadecimal is

    EXPECT_EQ(outcome(install(asset)), "success");
    // The staging folder and the downloaded zip are gone; only the installed folder remains.
    EXPECT_EQ(names_in(tools()), (std::vector<std::string>{"whisper"}));
    // old.dll is gone too: the installed folder is replaced, not merged.
    EXPECT_EQ(names_in(tools() / "whisper"), (std::vector<std::string>{"ggml.dll", program_file_name("whisper-cli")}));
    struct stat info {};
    ASSERT_EQ(::stat((tools() / "whisper" / program_file_name("whisper-cli")).c_str(), &info), 0);
    // 0100 is the owner's execute bit; the program must be runnable after extraction.
    EXPECT_EQ(info.st_mode & 0100, 0100u);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().label, "whisper.cpp (reconnaissance vocale)");
    // The last report counts the whole archive: done equals the asset's size.
    EXPECT_EQ(reports.back().done, asset.size);
}

TEST_F(ToolArchive, AFailedExtractionKeepsTheInstalledFolder)
{
    fs::create_directories(tools() / "whisper");
    write_file_text(tools() / "whisper" / "old.dll", "old");
    // One entry climbs out with a leading "../", the other with "../" inside the top folder; both
    // stop extraction.
    const std::vector<std::pair<std::vector<ZipEntry>, std::string>> cases = {
        {{{"top/a.dll", "a"}, {"../x.dll", "x"}}, UNSAFE},
        {{{"top/a.dll", "a"}, {"top/../evil.dll", "x"}}, UNSAFE},
    };
    for (const auto& [entries, text] : cases) {
        // After each refusal the installed folder and its old.dll are unchanged.
        EXPECT_EQ(outcome(install(archive_asset(entries))), text);
        EXPECT_EQ(names_in(tools()), (std::vector<std::string>{"whisper"}));
        EXPECT_EQ(read_file_text(tools() / "whisper" / "old.dll"), "old");
    }
    // Nothing was written outside the tools folder nor beside it.
    EXPECT_FALSE(fs::exists(temp.path() / "evil.dll"));
    EXPECT_FALSE(fs::exists(tools() / "evil.dll"));
}

TEST_F(ToolArchive, SizeLimitsAreHeldExactly)
{
    // From the cases, a single 999-byte entry passes and 1000 bytes is refused; entries totalling
    // 999+999+999+3 = 3000 pass while 3001 bytes is refused.
    setup.limits = ExtractionLimits{1000, 3000};
    struct Case {
        std::vector<size_t> sizes;
        bool accepted;
    };
    const Case cases[] = {
        {{999}, true},
        {{1000}, false},
        {{999, 999, 999, 3}, true},
        {{999, 999, 999, 4}, false},
    };
    for (const Case& c : cases) {
        std::vector<ZipEntry> entries;
        for (size_t i = 0; i < c.sizes.size(); ++i)
            entries.push_back({"top/" + std::to_string(i), std::string(c.sizes[i], 'z')});
        EXPECT_EQ(outcome(install(archive_asset(entries))), c.accepted ? "success" : TOO_LARGE);
        // Accepted or refused, no staging folder or downloaded zip is left behind.
        EXPECT_FALSE(fs::exists(tools() / "whisper.staging"));
        EXPECT_FALSE(fs::exists(tools() / "whisper.download.zip"));
    }
}

TEST_F(ToolArchive, ReplacingALinkNeverTouchesItsTarget)
{
    const fs::path elsewhere = temp.path() / "elsewhere";
    fs::create_directories(elsewhere);
    write_file_text(elsewhere / "keep.txt", "keep");
    fs::create_directories(tools());
    // The installed "llm" folder is a symlink to a folder outside the tools folder.
    fs::create_directory_symlink(elsewhere, tools() / "llm");
    const fs::path staging = tools() / "llm.staging";
    ASSERT_TRUE(prepare_staging_folder(staging));
    write_file_text(staging / program_file_name("llama-completion"), "new");

    // Replacing the link puts the staged contents in a real folder at that place.
    EXPECT_EQ(outcome(replace_tool_folder(tools() / "llm", staging)), "success");
    EXPECT_FALSE(fs::is_symlink(tools() / "llm"));
    EXPECT_EQ(read_file_text(tools() / "llm" / program_file_name("llama-completion")), "new");
    // The link's target keeps its file; only the link itself was replaced.
    EXPECT_EQ(read_file_text(elsewhere / "keep.txt"), "keep");
}

TEST_F(ToolArchive, LocalProgramsAreCopiedWithProgress)
{
    const fs::path machine = temp.path() / "machine";
    fs::create_directories(machine);
    // 3,000,000 bytes, three progress steps; the next line removes the execute bits so the test
    // shows the copy sets them.
    write_file_text(machine / "whisper-cli", std::string(3'000'000, 'w'));
    ::chmod((machine / "whisper-cli").c_str(), 0644);
    auto sink = [&](DownloadProgress p) { reports.push_back(std::move(p)); };

    // A missing source file gives back the caller's own message, "manque", unchanged.
    EXPECT_EQ(outcome(install_local_programs({{machine / "absent", "whisper-cli"}}, tools(), "whisper", "étiquette",
                                             sink, "manque")),
              "manque");
    EXPECT_EQ(outcome(install_local_programs({{machine / "whisper-cli", "whisper-cli"}}, tools(), "whisper",
                                             "étiquette", sink, "manque")),
              "success");
    EXPECT_EQ(read_file_text(tools() / "whisper" / "whisper-cli"), std::string(3'000'000, 'w'));
    struct stat info {};
    ASSERT_EQ(::stat((tools() / "whisper" / "whisper-cli").c_str(), &info), 0);
    // All three execute bits (0111) are set on the copy even though the source had none.
    EXPECT_EQ(info.st_mode & 0111, 0111u);
    // Progress is reported after each 1,048,576 bytes copied and once at the end: 1,048,576,
    // 2,097,152, then 3,000,000 of 3,000,000.
    EXPECT_EQ(reports, (std::vector<DownloadProgress>{{"étiquette", 1'048'576, 3'000'000},
                                                      {"étiquette", 2'097'152, 3'000'000},
                                                      {"étiquette", 3'000'000, 3'000'000}}));
    // Only the installed folder remains; no staging folder is left.
    EXPECT_EQ(names_in(tools()), (std::vector<std::string>{"whisper"}));
}
