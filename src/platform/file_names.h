// How long a file name (one component of a path, its ending included) may be
// on this system.
//
//   if (std::optional<size_t> limit = file_name_max_bytes()) ... // cut names to fit
//
// Any thread may call it.
#pragma once

#include <cstddef>
#include <optional>

// The longest file name, in bytes of its UTF-8 form, when the system counts
// bytes (Linux: 255). Nothing where names are counted in characters (Windows:
// 255 UTF-16 units, which no name of the program's own lengths reaches).
std::optional<std::size_t> file_name_max_bytes();
