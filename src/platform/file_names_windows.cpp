#include "platform/file_names.h"

std::optional<std::size_t> file_name_max_bytes()
{
    return std::nullopt;
}
