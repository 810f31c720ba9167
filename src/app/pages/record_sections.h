// The sections of the record page (record.cpp), which record_page puts
// together by the recording's state: the setup column, the checks and the
// sound test, the banners and the recording's own sections.
//
// Interface thread, inside a frame. Each draws into the current layout; the
// frames around them (cards, banners) are the caller's.
#pragma once

#include "app/app.h"
#include "app/ui.h"
#include "app/widgets.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// ---- Setup, checks, sound test ----

// The session-name card and the meeting-settings card; greyed and inert
// when not `enabled`.
void record_setup_column(bool enabled, App& app, Ui& ui);
// The readiness rows in their collapsible section.
void checks_section(bool all_ready, App& app, Ui& ui);
// The 10-second sound test in its collapsible section.
void sound_test_section(App& app, Ui& ui);

// "Standard (environ 1,97 Go par heure)".
std::string quality_choice_label(Quality quality);

// ---- Banners and the recording's sections ----

CardStyle amber_banner_style();
CardStyle red_banner_style();
CardStyle finished_card_style();
CardStyle recording_panel_style();
CardStyle warning_banner_style();

void finished_banner_card(App& app, Ui& ui);
void message_banner_card(App& app, Ui& ui);
void status_spinner_row(std::string_view text, Ui& ui);
void stopping_row(Ui& ui);
void recording_panel(const App& app, std::chrono::seconds elapsed, uint64_t output_bytes, Ui& ui);
void level_meters_card(const InputLevels& levels, Ui& ui);
void recording_warning_banner(HealthWarning code, Ui& ui);
void recording_finished_card(App& app, const std::filesystem::path& video, Ui& ui);

// Whether a flash set at `set_at` still shows at `now`: fewer than 6 whole
// seconds since, or a clock that went backwards.
bool flash_visible(AppClock::time_point set_at, AppClock::time_point now);
