/*
 * Builds the French messages that downloads and extractions share, joining the path as the system
 * spells it, " : " and either the system's error text or a given one.
 */
#include "tools/error_texts.h"

#include "platform/os_error.h"

std::string path_error_text(const std::filesystem::path& path, const std::error_code& error)
{
    return path.string() + " : " + os_error_text(error);
}

std::string extraction_error_text(const std::filesystem::path& entry_path, const std::error_code& error)
{
    return "Extraction de " + entry_path.string() + " : " + os_error_text(error);
}

std::string extraction_error_text(const std::filesystem::path& entry_path, const std::string& error_text)
{
    return "Extraction de " + entry_path.string() + " : " + error_text;
}
