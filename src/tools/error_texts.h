// The sentences that downloads and extractions share for a file or folder the
// system refused. The path is shown as the system writes it; the error text is
// the system's own (os_error_text).
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

// "<path> : <error>": a folder or file that cannot be created or opened.
std::string path_error_text(const std::filesystem::path& path, const std::error_code& error);

// "Extraction de <path> : <error>": copying an archive entry failed; the
// path is the entry's place inside the archive.
std::string extraction_error_text(const std::filesystem::path& entry_path, const std::error_code& error);
// The same with the archive reader's own text (a CRC mismatch, a damaged entry).
std::string extraction_error_text(const std::filesystem::path& entry_path, const std::string& error_text);
