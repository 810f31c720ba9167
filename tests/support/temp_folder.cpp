/*
 * Creates a uniquely named folder with mkdtemp and removes it recursively on destruction. Two
 * whole-file helpers read and write text in binary mode.
 */
#include "support/temp_folder.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

TempFolder::TempFolder()
{
    std::string pattern = (fs::temp_directory_path() / "morvela-test-XXXXXX").string();
    // mkdtemp replaces the six X in place, so pattern then holds the created folder's path.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed for " + pattern);
    path_ = pattern;
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    // Errors are ignored, so the destructor does not throw when the folder is already gone.
    fs::remove_all(path_, ignored);
}

std::string read_file_text(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return "<absent>";
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file_text(const fs::path& file, const std::string& text)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    // The check comes after the write, so a failure to open or to write both throw.
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}
