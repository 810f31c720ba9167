/*
 * Installs the summary engine in two steps, the program folder and then the language model, and
 * only then asks summary_engine_paths for the result. The program comes either from the pinned
 * llama.cpp archive or, for the LocalPrograms source, from the local build copied through
 * install_local_programs. Each step goes through install_once, so a piece already present, or
 * installed meanwhile by another copy, is skipped; the first failure ends the run.
 */
#include "tools/summary_engine.h"

#include "tools/install_lock.h"
#include "tools/local_tool_texts.h"

namespace fs = std::filesystem;

Asset llama_archive_asset(const ServiceAddresses& addresses)
{
    Asset asset;
    asset.name = std::string(LLAMA_ARCHIVE_NAME);
    asset.browser_download_url = llama_archive_url(addresses);
    asset.size = addresses.llama_archive.size;
    // install_tool_archive refuses an asset whose digest lacks this prefix, so the bare pinned hex
    // is prefixed here.
    asset.digest = "sha256:" + addresses.llama_archive.sha256;
    return asset;
}

std::expected<SummaryEnginePaths, std::string> ensure_summary_engine(const fs::path& data_dir,
                                                                     const DownloadSink& sink,
                                                                     const ToolsSetup& setup)
{
    const fs::path tools_dir = data_dir / TOOLS_FOLDER;
    auto install_engine = [&]() -> std::expected<void, std::string> {
        if (setup.source == ToolSource::LocalPrograms) {
            const std::string program = program_file_name("llama-completion");
            if (!setup.local)
                return std::unexpected(missing_local_build_text(program));
            return install_local_programs({{setup.local->build_dir / program, program}}, tools_dir, LLAMA_FOLDER,
                                          LLAMA_LABEL, sink, missing_local_build_text(program));
        }
        return install_tool_archive(llama_archive_asset(setup.addresses), tools_dir, LLAMA_FOLDER, TopFolder::Keep,
                                    LLAMA_LABEL, sink, setup);
    };
    // The lock is keyed on the llama folder, but presence is judged by the llama-completion
    // program inside it, so a folder without that program is reinstalled.
    if (auto installed = install_once(tools_dir / LLAMA_FOLDER, llama_completion_path(tools_dir),
                                      labelled_progress(sink, std::string(LLAMA_LABEL)),
                                      setup.addresses.llama_archive.size, install_engine);
        !installed)
        return std::unexpected(installed.error());

    const fs::path model = data_dir / MODELS_FOLDER / LANGUAGE_MODEL_FILE;
    const PinnedFile& pin = setup.addresses.language_model;
    const auto progress = llm_model_progress_label(sink);
    // For the model, the final item and the present file are the same path; download_file gets the
    // pinned size and digest.
    if (auto installed = install_once(model, model, progress, pin.size, [&] {
            return download_file(tools_client(setup, OverallLimit::None), language_model_url(setup.addresses), model,
                                 pin.size, pin.sha256, progress);
        });
        !installed)
        return std::unexpected(installed.error());

    auto paths = summary_engine_paths(data_dir);
    // A missing result after two successful installs gives a fixed sentence rather than a cause.
    if (!paths)
        return std::unexpected(std::string("IA de résumé incomplète après téléchargement."));
    return *paths;
}
