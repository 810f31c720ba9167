// Layout pieces the pages share: centring rows, columns of a fixed width,
// link texts, and the clock's French texts.
//
//   ImGui::SetCursorPosX(ImGui::GetCursorPosX() + centring_space(avail, 598));
//   centred_line(ui, "Moment important n° 1 marqué à 00:00:12", 15, green);
//
// Interface thread, inside a frame (the text helpers are pure).
#pragma once

#include "app/ui.h"

#include <imgui.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

// The space before a row `content_width` wide so that it stands centred in
// `available`: never negative, rounded to the nearest 1/32 of a point.
float centring_space(float available, float content_width);

// Width of the text at a size in points, in the proportional face.
float text_width(Ui& ui, std::string_view text, float size);

// One line of text centred in the available width.
void centred_line(Ui& ui, std::string_view text, float size, ImU32 colour);

// A text in the accent colour that acts as a button; true when clicked.
bool link_text(Ui& ui, std::string_view text);

// Draws `content` in a column from `left` (points from the content region's
// left edge) that is `width` wide: widgets taking the available width stop
// at its right edge.
void in_column(float left, float width, const std::function<void()>& content);

// A horizontal line across the content width: it ends at a card's or a
// column's edge, where ImGui's own separator runs to the window's.
void separator_line();

// A filled dot of `radius` centred in an area `width` × `height` taking its
// place in the layout.
void dot(ImVec2 area, float radius, ImU32 colour);

// HH:MM:SS, hours unbounded.
std::string clock_text(std::chrono::seconds elapsed);
// "09:05" (24-hour clock).
std::string hour_minute_text(int hour, int minute);
// "samedi 12 décembre 2026": weekday, day without leading zero, month, year.
// Empty for a date that does not exist.
std::string french_date_text(int year, int month, int day);
