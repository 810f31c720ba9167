// What the pages ask of the application.
#include "app/app.h"

void App::save_settings() {}
void App::start_recording(bool) {}
void App::refresh_checks(bool) {}
void App::apply_recordings_dir() {}
void App::start_transcription(const std::filesystem::path&) {}
void App::start_summary(const std::filesystem::path&) {}
TranscriptionModel App::transcription_model() const { return TranscriptionModel::Precis; }
bool App::transcription_tools_ready() const { return false; }
