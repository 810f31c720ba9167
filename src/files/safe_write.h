// Replacing files without ever leaving a half-written one.
//
// write_file_safely writes the new content into a new file beside the
// target, under the target's name followed by ".tmp", puts it on the disk,
// then renames it over the target. Whatever stands at the temporary name
// (a stale file, a link) is removed first, never written through; a folder
// there makes the write fail. Whatever happens, the target holds either its
// previous content (or stays absent) or the whole new content. A failed
// write removes its ".tmp" file (a full disk would otherwise keep it).
//
// Both calls block the calling thread, for about 2 s when the target stays
// locked. One writer per target at a time: two writes of the same target
// that overlap remove each other's temporary file, and one of them fails
// with its error, or both do. A write that does not fail may by then have
// renamed over the target the file that the failing one is still writing:
// it reports success, and the target shows that content before it is whole,
// and keeps it partial if that write fails before its end.
//
// Errors are the system's own, unchanged; callers make the sentence with
// write_error_text.
#pragma once

#include "platform/file_io.h"

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

// Creates every missing parent folder, then replaces `target` with `bytes`.
// With FileAccess::OwnerOnly the new file, its temporary file included, is
// readable by its owner alone from its creation on.
[[nodiscard]] std::expected<void, std::error_code> write_file_safely(const std::filesystem::path& target,
                                                                     std::string_view bytes,
                                                                     FileAccess access = FileAccess::Default);

// The sentence of a failed write: "Écriture de <path>: <system error>", the
// path as UTF-8 text (no space before that colon, unlike the program's other
// composed texts).
std::string write_error_text(const std::filesystem::path& target, const std::error_code& error);

// The temporary file write_file_safely writes first: the target's name
// followed by ".tmp", in the target's folder.
std::filesystem::path safe_write_temporary_path(const std::filesystem::path& target);

// Renames `from` over `to` (an existing file at `to` is replaced), for files
// and folders alike. A failure is retried after 200 ms, at most 10 times, as
// another program may hold the target open for a moment; a missing source
// fails at once. The error is the last attempt's.
[[nodiscard]] std::expected<void, std::error_code> rename_with_retries(const std::filesystem::path& from,
                                                                       const std::filesystem::path& to);
