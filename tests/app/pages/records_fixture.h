// A page drawn alone from plain records, without an App: the test owns every
// record the page reads and writes, and what the page asks for stays in
// `requests`, in the order pushed; nothing runs it.
//
//   RecordsFixture f;
//   f.draw = [&](Ui& ui, AppRequests& requests) { record_page(ui, inputs, requests); };
//   ASSERT_TRUE(f.click("Ouvrir le dossier"));
//   EXPECT_EQ(f.pushed<RevealFile>().size(), 1u);
#pragma once

#include "app/app_requests.h"
#include "app/ui.h"
#include "support/headless_ui.h"

#include <functional>
#include <string_view>
#include <variant>
#include <vector>

struct RecordsFixture {
    HeadlessUi h{ImVec2(820, 1600)}; // tall enough for a whole page to take clicks
    AppRequests requests;
    std::function<void(Ui&, AppRequests&)> draw;

    // One frame, then one more for the panels that size themselves.
    void show()
    {
        h.frame(frame());
        h.frame(frame());
    }
    bool click(std::string_view label) { return h.click(label, frame()); }
    // A plain text drawn in the last frame.
    bool shows(std::string_view text) const { return h.ui.probe.shows_text(text); }
    // A control drawn in the last frame.
    bool offers(std::string_view label) const { return h.ui.probe.find(label) != nullptr; }

    // The requests of one kind pushed so far, in order.
    template <typename Request>
    std::vector<Request> pushed() const
    {
        std::vector<Request> found;
        for (const AppRequest& request : requests)
            if (const Request* one = std::get_if<Request>(&request))
                found.push_back(*one);
        return found;
    }

private:
    std::function<void()> frame()
    {
        return [this] { draw(h.ui, requests); };
    }
};
