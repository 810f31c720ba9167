/*
 * Tests ZIP extraction into a staging folder: how entry names map to relative paths with the top
 * folder kept or dropped, refusal of any entry that would land outside the folder, and the error
 * texts for unreadable entries and archives. It also covers the CRC and size-cap checks, execute
 * bits for listed programs, and symlinks met while preparing or removing folders. The Archive
 * fixture writes an archive with the zip builder into a temporary folder, prepares the staging
 * folder and then extracts. Each extract call therefore overwrites the previous archive and starts
 * again from a freshly prepared staging folder.
 */
#include "tools/archive.h"

#include "support/temp_folder.h"
#include "support/zip_builder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// The exact text extraction returns when an entry's path is refused; tests compare it whole.
const std::string UNSAFE = "Chemin dangereux dans l'archive : extraction annulée.";

// Flattens the result into one string, so a failing EXPECT_EQ prints the error text itself instead
// of a bare boolean.
std::string outcome(const std::expected<void, std::string>& result)
{
    return result ? std::string("success") : result.error();
}

// Every file under the folder, as sorted relative paths.
std::vector<std::string> files_under(const fs::path& folder)
{
    std::vector<std::string> files;
    // Recursion also reaches files in subfolders. Only regular files are kept, so folders that
    // exist only as folder entries do not appear in the list.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file())
            files.push_back(fs::relative(entry.path(), folder).generic_string());
    }
    // Sorting makes the comparison independent of the order in which the directory is listed.
    std::sort(files.begin(), files.end());
    return files;
}

class Archive : public ::testing::Test {
protected:
    fs::path archive() const { return temp.path() / "outils" / "t.download.zip"; }
    fs::path staging() const { return temp.path() / "outils" / "t.staging"; }

    // With default options the top folder is kept; the second call in
    // NeverWritesOutsideTheStagingFolder relies on this.
    std::expected<void, std::string> extract(const std::vector<ZipEntry>& entries, ExtractionOptions options = {})
    {
        fs::create_directories(archive().parent_path());
        write_zip(archive(), entries);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // that return void.
        EXPECT_TRUE(prepare_staging_folder(staging()));
        return extract_archive(archive(), staging(), options);
    }

    TempFolder temp;
};

} // namespace

TEST(ArchivePath, KeepsEntriesInsideTheFolder)
{
    struct Case {
        std::string name;
        // An empty optional means the name is refused as unsafe; an empty string means the entry
        // maps to the extraction folder itself.
        std::optional<std::string> kept;    // TopFolder::Keep
        std::optional<std::string> dropped; // TopFolder::Drop
    };
    const std::optional<std::string> unsafe;
    // Worked examples: "a//b/./c" drops the empty and dot parts to give "a/b/c", and Drop then
    // removes "a" to leave "b/c". "top/C:x.dll" is kept as written, but after Drop "C:x.dll" comes
    // first and is refused. A name holding a NUL byte is refused in every mode.
    const Case cases[] = {
        {"bin/64bit/obs64.exe", "bin/64bit/obs64.exe", "64bit/obs64.exe"},
        {"ffmpeg-build/bin/ffmpeg.exe", "ffmpeg-build/bin/ffmpeg.exe", "bin/ffmpeg.exe"},
        {"top\\bin\\x.dll", "top/bin/x.dll", "bin/x.dll"},
        {"LICENSE.txt", "LICENSE.txt", ""},
        {"top/", "top", ""},
        {"a/../b.txt", "b.txt", unsafe},
        {"./x.txt", "x.txt", "x.txt"},
        {"a//b/./c", "a/b/c", "b/c"},
        {"top//etc/passwd", "top/etc/passwd", "etc/passwd"},
        {"a/b/../../c", "c", unsafe},
        {"top/a/../b", "top/b", "b"},
        // The top folder is dropped before the climb is judged.
        {"top/../evil.dll", "evil.dll", unsafe},
        {"top\\..\\..\\evil.dll", unsafe, unsafe},
        {"../evil.dll", unsafe, unsafe},
        {"/evil.dll", unsafe, unsafe},
        {"\\evil.dll", unsafe, unsafe},
        {"C:\\evil.dll", unsafe, unsafe},
        {"c:evil.dll", unsafe, unsafe},
        {"\\\\server\\share\\evil.dll", unsafe, unsafe},
        {"a/../../b/evil.dll", unsafe, unsafe},
        {"top/C:x.dll", "top/C:x.dll", unsafe},
        {"..", unsafe, unsafe},
        {std::string("a/b\0c", 5), unsafe, unsafe},
    };
    // The generic form uses forward slashes, so names written with backslashes compare equal on
    // every platform; a refusal passes through as nullopt.
    auto text = [](const std::optional<fs::path>& path) {
        return path ? std::optional<std::string>(path->generic_string()) : std::nullopt;
    };
    for (const Case& c : cases) {
        // safe_archive_path must give the same result as archive_entry_path with TopFolder::Keep
        // on every case.
        EXPECT_EQ(text(safe_archive_path(c.name)), c.kept) << c.name;
        EXPECT_EQ(text(archive_entry_path(c.name, TopFolder::Keep)), c.kept) << c.name;
        EXPECT_EQ(text(archive_entry_path(c.name, TopFolder::Drop)), c.dropped) << c.name;
    }
}

TEST_F(Archive, DropsTheTopFolderAndSkipsWhatLiesBesideIt)
{
    ExtractionOptions options;
    options.top_folder = TopFolder::Drop;
    // LICENSE.txt lies beside the top folder, so with Drop its path becomes empty and it is
    // skipped rather than written. The 300,000-byte body checks that a large entry is copied
    // whole.
    auto extracted = extract({{"LICENSE.txt", "licence"},
                              {"ffmpeg-build/", ""},
                              {"ffmpeg-build/bin/", ""},
                              {"ffmpeg-build/bin/ffmpeg.exe", std::string(300000, 'f')},
                              {"ffmpeg-build/doc/readme.txt", "doc"}},
                             options);
    ASSERT_EQ(outcome(extracted), "success");
    // Folder entries create no files of their own, so only the two file entries appear.
    EXPECT_EQ(files_under(staging()), (std::vector<std::string>{"bin/ffmpeg.exe", "doc/readme.txt"}));
    EXPECT_EQ(read_file_text(staging() / "bin" / "ffmpeg.exe"), std::string(300000, 'f'));
}

TEST_F(Archive, NeverWritesOutsideTheStagingFolder)
{
    ExtractionOptions drop;
    drop.top_folder = TopFolder::Drop;
    const std::string names[] = {"top/../evil.dll", "top\\..\\..\\evil.dll", "../evil.dll", "/etc/evil",
                                 "C:evil.dll"};
    // Every name is refused when the top folder is dropped. With the default Keep, only
    // "top/../evil.dll" succeeds, because it normalises to "evil.dll" inside the folder. The final
    // listing shows that the last, refused extraction still left "top/bin/a.exe", the entry before
    // the refused one, in the staging folder.
    for (const std::string& name : names) {
        EXPECT_EQ(outcome(extract({{"top/bin/a.exe", "a"}, {name, "evil"}}, drop)), UNSAFE) << name;
        EXPECT_EQ(outcome(extract({{"top/bin/a.exe", "a"}, {name, "evil"}})), name == "top/../evil.dll" ? "success" : UNSAFE)
            << name;
    }
    // Only the last archive, the staging folder's own files and nothing else.
    EXPECT_EQ(files_under(temp.path()), (std::vector<std::string>{"outils/t.download.zip", "outils/t.staging/top/bin/a.exe"}));
}

TEST_F(Archive, EntriesTheReaderCannotOpenGiveTheExtractionText)
{
    // The entry whose fourth field is set cannot be opened for lack of a password. The message is
    // "Extraction de ", then the entry name, then the reader's own text.
    auto encrypted = extract({{"bin/a.exe", "a"}, {"bin/secret.txt", "secret", false, true}});
    EXPECT_EQ(outcome(encrypted), "Extraction de bin/secret.txt : No password provided");

    // Written as a stored entry; its method number is then rewritten so that the reader cannot
    // decode it.
    write_zip(archive(), {{"odd.txt", "content", true}});
    set_compression_method(archive(), 97); // WavPack, which no ZIP reader here knows
    ASSERT_TRUE(prepare_staging_folder(staging()));
    EXPECT_EQ(outcome(extract_archive(archive(), staging())), "Extraction de odd.txt : Compression method not supported");

    // A file that is no ZIP at all gets the "Archive illisible" prefix. A missing archive gives
    // the bare operating-system error text with no prefix.
    write_file_text(archive(), "not an archive at all");
    EXPECT_EQ(outcome(extract_archive(archive(), staging())), "Archive illisible : Not a zip archive");
    EXPECT_EQ(outcome(extract_archive(temp.path() / "absent.zip", staging())),
              "No such file or directory (os error 2)");
}

TEST_F(Archive, AFileEntryInPlaceOfTheStagingFolderFails)
{
    // An entry whose path normalises to nothing is the staging folder itself. As a file entry it
    // cannot be written over that directory, so the error names the staging path.
    const std::string in_the_way = staging().string() + " : Is a directory (os error 21)";
    struct Case {
        std::string name;
        TopFolder top_folder;
        std::string outcome;
    };
    // Examples: with Drop, "top/." becomes an empty file entry and fails. "top/a/../" also becomes
    // empty, but its trailing slash makes it a folder entry that already exists, so it succeeds.
    const Case cases[] = {
        {"a/..", TopFolder::Keep, in_the_way},
        {"", TopFolder::Keep, in_the_way},
        {"./", TopFolder::Keep, "success"}, // a folder entry: the folder is there already
        {"top/a/..", TopFolder::Drop, in_the_way},
        {"top/.", TopFolder::Drop, in_the_way},
        {"top/a/../", TopFolder::Drop, "success"},
        {"top", TopFolder::Drop, "success"}, // the top folder itself, skipped
        {"top//", TopFolder::Drop, "success"},
    };
    for (const Case& c : cases) {
        ExtractionOptions options;
        options.top_folder = c.top_folder;
        EXPECT_EQ(outcome(extract({{"top/bin/a.exe", "a"}, {c.name, "x"}}, options)), c.outcome) << c.name;
    }
}

TEST_F(Archive, AnEmptyEntryMustCarryTheCrcOfNothing)
{
    fs::create_directories(archive().parent_path());
    // Each check runs for a stored entry and for a deflated one.
    for (bool stored : {true, false}) {
        write_zip(archive(), {{"bin/a.exe", "", stored}});
        set_crc(archive(), 0x8cdc1683); // the CRC-32 of "x"
        ASSERT_TRUE(prepare_staging_folder(staging()));
        EXPECT_EQ(outcome(extract_archive(archive(), staging())), "Extraction de bin/a.exe : CRC error") << stored;

        // Zero is the CRC-32 of no bytes, so the empty entry passes only once its header carries
        // zero.
        set_crc(archive(), 0);
        ASSERT_TRUE(prepare_staging_folder(staging()));
        EXPECT_EQ(outcome(extract_archive(archive(), staging())), "success") << stored;
        EXPECT_EQ(read_file_text(staging() / "bin" / "a.exe"), "");
    }
}

TEST_F(Archive, CopiesLargeEntriesExactlyAndRefusesDamagedData)
{
    // Larger than the copy buffer, so that entries are copied in several rounds.
    std::string text, noise;
    // A linear congruential step modulo 2^32, so every run builds the same data. text takes 12
    // letters picked from bits 16 and up, noise takes the top byte, and each string reaches 3 <<
    // 20 = 3,145,728 bytes.
    uint32_t state = 1;
    for (size_t i = 0; i < (3u << 20); ++i) {
        state = state * 1103515245 + 12345;
        text += "abcdefgh ij\n"[(state >> 16) % 12];
        noise += static_cast<char>(state >> 24);
    }
    auto extracted = extract({{"stored.bin", noise, true}, {"text.txt", text}, {"noise.bin", noise}});
    ASSERT_EQ(outcome(extracted), "success");
    EXPECT_TRUE(read_file_text(staging() / "stored.bin") == noise);
    EXPECT_TRUE(read_file_text(staging() / "text.txt") == text);
    EXPECT_TRUE(read_file_text(staging() / "noise.bin") == noise);

    // Noise is kept as it is inside deflated data, so it can be damaged there.
    write_zip(archive(), {{"noise.bin", "NOISE-MARKER" + noise}});
    damage_file(archive(), "NOISE-MARKER");
    ASSERT_TRUE(prepare_staging_folder(staging()));
    // Damage inside deflated data is caught by the CRC check, not as a deflate error.
    EXPECT_EQ(outcome(extract_archive(archive(), staging())), "Extraction de noise.bin : CRC error");

    // Stored or deflated, an entry reaching the cap is refused and nothing
    // beyond the cap is written.
    ExtractionOptions capped;
    // As the cases show, the first limit caps a single entry: 999 bytes pass, and 1000 bytes, or
    // anything larger, are refused.
    capped.limits = {1000, 3000};
    for (bool stored : {true, false}) {
        EXPECT_EQ(outcome(extract({{"a.bin", noise.substr(0, 999), stored}}, capped)), "success") << stored;
        EXPECT_EQ(outcome(extract({{"a.bin", noise.substr(0, 1000), stored}}, capped)),
                  "L'archive est anormalement volumineuse : extraction annulée.")
            << stored;
        EXPECT_EQ(outcome(extract({{"a.bin", text, stored}}, capped)),
                  "L'archive est anormalement volumineuse : extraction annulée.")
            << stored;
        // After the oversized text entry, the file holds exactly 1000 bytes, so writing stops at
        // the cap for stored and deflated data alike.
        EXPECT_EQ(fs::file_size(staging() / "a.bin"), 1000u);
    }

    // Bytes that are no deflate stream at all.
    write_zip(archive(), {{"broken.bin", std::string(100, '\xff'), true}});
    // Method 8 is deflate, so the reader tries to inflate 100 raw 0xFF bytes and zlib reports a
    // data error.
    set_compression_method(archive(), 8);
    ASSERT_TRUE(prepare_staging_folder(staging()));
    EXPECT_EQ(outcome(extract_archive(archive(), staging())), "Extraction de broken.bin : Zlib error: data error");
}

TEST_F(Archive, ProgramsBecomeExecutable)
{
    ExtractionOptions options;
    // "missing-tool" is not in the archive, and the extraction still succeeds.
    options.programs = {"bin/tool", "missing-tool"};
    auto extracted = extract({{"bin/tool", "#!/bin/sh\n"}, {"bin/data.txt", "data"}}, options);
    ASSERT_EQ(outcome(extracted), "success");
    struct stat tool {}, data {};
    ASSERT_EQ(::stat((staging() / "bin" / "tool").c_str(), &tool), 0);
    ASSERT_EQ(::stat((staging() / "bin" / "data.txt").c_str(), &data), 0);
    // 0111 are the POSIX execute bits for owner, group and others. The listed program gets all
    // three, while the other file gets none.
    EXPECT_EQ(tool.st_mode & 0111, 0111u);
    EXPECT_EQ(data.st_mode & 0111, 0u);
}

TEST_F(Archive, LinksInTheWayAreRemovedNotFollowed)
{
    const fs::path elsewhere = temp.path() / "elsewhere";
    fs::create_directories(elsewhere);
    write_file_text(elsewhere / "keep.txt", "keep");
    fs::create_directories(staging().parent_path());

    fs::create_directory_symlink(elsewhere, staging());
    ASSERT_TRUE(prepare_staging_folder(staging()));
    EXPECT_FALSE(fs::is_symlink(staging()));
    EXPECT_TRUE(fs::is_directory(staging()));
    EXPECT_TRUE(fs::is_empty(staging()));

    const fs::path installed = temp.path() / "outils" / "ffmpeg";
    fs::create_directory_symlink(elsewhere, installed);
    EXPECT_TRUE(remove_installed_copy(installed));
    // symlink_status checks the link itself, so a link to a missing target still counts as present
    // until it is removed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(installed)));
    fs::create_symlink(temp.path() / "nothing", installed);
    EXPECT_TRUE(remove_installed_copy(installed));
    EXPECT_FALSE(fs::exists(fs::symlink_status(installed)));
    // Removing when nothing is there still reports success.
    EXPECT_TRUE(remove_installed_copy(installed)); // nothing there
    EXPECT_EQ(read_file_text(elsewhere / "keep.txt"), "keep");
}
