// A page of the application drawn alone, frame by frame, over an App built
// by the headless driver, with what it drew readable from the widget probe.
// Before each drawing the page's facts are read (and waited for); after it
// the requests the page queued are run, as App::update runs them after the
// panels.
#pragma once

#include "app/app_steps.h"
#include "support/app_driver.h"

#include <functional>
#include <string_view>

struct PageFixture {
    AppDriver d;
    std::function<void()> draw;

    App& app() { return *d.app; }
    void show() { d.h.frame(frame()); }
    bool click(std::string_view label) { return d.h.click(label, frame()); }
    void type(std::string_view text) { d.h.type(text, frame()); }
    // A plain text drawn in the last frame.
    bool shows(std::string_view text) const { return d.h.ui.probe.shows_text(text); }
    // A control drawn in the last frame.
    bool offers(std::string_view label) const { return d.h.ui.probe.find(label) != nullptr; }

private:
    std::function<void()> frame()
    {
        return [this] {
            read_page_facts_now(app());
            draw();
            run_app_requests(app());
        };
    }
};
