// The record page's own rules, beside its drawing: record_page (pages.h)
// and the bottom bar while a recording runs, recording_bar (app_steps.h).
// Pure functions; any thread.
#pragma once

#include "app/app_services.h"
#include "session/kinds.h"

#include <string>

// "Standard (environ 1,97 Go par heure)": a quality as the page's combo
// offers it.
std::string quality_choice_label(Quality quality);

// Whether a flash set at `set_at` still shows at `now`: fewer than 6 whole
// seconds since, or a clock that went backwards.
bool flash_visible(AppClock::time_point set_at, AppClock::time_point now);
