#include "support/layout_check.h"

#include <algorithm>
#include <cmath>

namespace {

std::string rectangle_text(const ProbedItem& item)
{
    return "\"" + item.label + "\" (" + std::to_string(std::lround(item.min.x)) + "," +
           std::to_string(std::lround(item.min.y)) + " to " + std::to_string(std::lround(item.max.x)) + "," +
           std::to_string(std::lround(item.max.y)) + ")";
}

struct Shown {
    const ProbedItem* item;
    ImVec2 min; // the part inside its clip rectangle
    ImVec2 max;
};

bool same_rectangle(const ProbedItem& a, const ProbedItem& b)
{
    return a.min.x == b.min.x && a.min.y == b.min.y && a.max.x == b.max.x && a.max.y == b.max.y;
}

} // namespace

std::vector<std::string> layout_faults(const WidgetProbe& probe)
{
    std::vector<std::string> faults;
    std::vector<Shown> shown;
    for (const ProbedItem& item : probe.items) {
        if (item.clip_max.x <= item.clip_min.x)
            continue;
        if (item.max.x > item.clip_max.x + 0.5f)
            faults.push_back(rectangle_text(item) + " is cut at " + std::to_string(std::lround(item.clip_max.x)));
        const ImVec2 min(std::max(item.min.x, item.clip_min.x), std::max(item.min.y, item.clip_min.y));
        const ImVec2 max(std::min(item.max.x, item.clip_max.x), std::min(item.max.y, item.clip_max.y));
        if (max.x > min.x && max.y > min.y)
            shown.push_back({&item, min, max});
    }
    for (size_t i = 0; i < shown.size(); ++i) {
        for (size_t j = i + 1; j < shown.size(); ++j) {
            const Shown& a = shown[i];
            const Shown& b = shown[j];
            if (same_rectangle(*a.item, *b.item))
                continue;
            if (std::min(a.max.x, b.max.x) - std::max(a.min.x, b.min.x) > 0.5f &&
                std::min(a.max.y, b.max.y) - std::max(a.min.y, b.min.y) > 0.5f)
                faults.push_back(rectangle_text(*a.item) + " lies on " + rectangle_text(*b.item));
        }
    }
    return faults;
}
