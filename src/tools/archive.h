// Unpacking a verified ZIP archive into a staging folder, and swapping a
// staging folder in place of an installed copy: what the OBS installation
// and the tool installation share.
//
//     ExtractionOptions options;
//     options.top_folder = TopFolder::Drop;            // "ffmpeg-build/bin/x" -> "bin/x"
//     options.programs = {"bin/" + program_file_name("ffmpeg")};
//     if (auto ready = prepare_staging_folder(staging); !ready) ...
//     if (auto done = extract_archive(archive, staging, options); !done)
//         return std::unexpected(done.error());      // the caller deletes the staging folder
//
// Hostile archives are contained: nothing is written outside the staging
// folder (entry names that are absolute or climb out of it stop the
// extraction, no link is ever created), and the size caps bound what a bomb
// can write. Entries are streamed to their files: the directory is read from
// a mapping of the archive, and stored or deflated entries are copied by
// this module (zlib) through two small buffers, anything else by the ZIP
// reader. Blocks the calling thread; any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// The guards of an extraction. Tests shrink them.
struct ExtractionLimits {
    uint64_t entry_bytes = 1ull << 30; // an entry reaching this size is refused (1 GiB)
    uint64_t total_bytes = 3ull << 30; // a total above this is refused (3 GiB)
};

enum class TopFolder : uint8_t {
    Keep, // names are used as they stand
    Drop, // the first component of every name is removed (archives wrapped in one folder)
};

// The sentences that end an extraction, which each installation words its own way.
struct ExtractionTexts {
    std::string unreadable = "Archive illisible"; // followed by " : " and the ZIP reader's text
    std::string unsafe_name = "Chemin dangereux dans l'archive : extraction annulée.";
    std::string too_large = "L'archive est anormalement volumineuse : extraction annulée.";
};

struct ExtractionOptions {
    TopFolder top_folder = TopFolder::Keep;
    ExtractionLimits limits;
    ExtractionTexts texts;
    // Files inside the staging folder (relative paths) made executable once
    // extracted, when the archive holds them: ZIP archives made for Windows
    // carry no execute bits.
    std::vector<std::filesystem::path> programs;
};

// An entry name's place inside the extraction folder: its components, split
// at "/" and "\", with "." dropped and ".." removing the one before. Nothing
// when the name holds a NUL, starts with "/" or "\" or a drive letter and
// ":", or would climb above the folder at any point.
std::optional<std::filesystem::path> safe_archive_path(std::string_view name);

// The same for an extraction that drops the top folder or not. With Drop,
// the text up to the first separators goes first, then the rest must pass
// safe_archive_path, and so must the whole name: "top/../evil.dll" is
// refused. An empty path is the extraction folder itself ("a/..", "top/.").
std::optional<std::filesystem::path> archive_entry_path(std::string_view name, TopFolder top_folder);

// Whether Drop leaves nothing of the name: the top folder itself ("top/") or
// a file beside it ("LICENSE.txt"). Such entries are skipped; any other entry
// whose place is the extraction folder itself cannot be made a file there.
bool is_dropped_entirely(std::string_view name, TopFolder top_folder);

// Unpacks every entry, in the directory's order, into the staging folder,
// which must exist. Failures: the system's text when the archive cannot be
// opened; texts.unreadable + " : " + the reader's text when its directory
// cannot be read; texts.unsafe_name; texts.too_large; path_error_text of a
// folder or file that cannot be made; extraction_error_text of the entry's
// path for an entry that cannot be opened (encrypted, unknown compression)
// or copied (damaged data, a CRC mismatch, full disk). Files already
// written stay.
[[nodiscard]] std::expected<void, std::string> extract_archive(const std::filesystem::path& archive,
                                                               const std::filesystem::path& staging,
                                                               const ExtractionOptions& options = {});

// Removes a leftover staging folder (a link there is removed itself, never
// its target) and creates the folder afresh, a real folder.
[[nodiscard]] std::expected<void, std::error_code> prepare_staging_folder(const std::filesystem::path& staging);

// Removes whatever stands at the path: a folder with its content, a file, or
// a link itself (never what it points to). Nothing there is a success.
[[nodiscard]] std::expected<void, std::error_code> remove_installed_copy(const std::filesystem::path& path);
