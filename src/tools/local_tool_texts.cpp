/*
 * Builds the French sentences shown when the Linux installation cannot find FFmpeg or a locally
 * built program; the second names LOCAL_BUILD_COMMAND as the step to run.
 */
#include "tools/local_tool_texts.h"

#include "platform/tool_programs.h"

std::string missing_system_ffmpeg_text(const std::filesystem::path& expected)
{
    return "FFmpeg est introuvable sur cet ordinateur (" + expected.string() +
           ") : installez le paquet ffmpeg (sudo apt install ffmpeg).";
}

std::string missing_local_build_text(const std::string& program)
{
    return program + " n'est pas encore construit sur cet ordinateur : lancez « " +
           std::string(LOCAL_BUILD_COMMAND) + " » dans le dossier de Morvela, puis réessayez.";
}
