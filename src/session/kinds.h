// The video-conference software a session is recorded from. The window's
// choice is its index (0 to 7, in this order); the settings and session files
// store its word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

enum class VisioKind : uint8_t {
    Zoom = 0,            // "zoom"
    TeamsNouveau = 1,    // "teams-nouveau"
    TeamsClassique = 2,  // "teams-classique"
    TeamsNavigateur = 3, // "teams-navigateur"
    GoogleMeet = 4,      // "google-meet"
    Webex = 5,           // "webex"
    Discord = 6,         // "discord"
    Autre = 7,           // "autre"
};

std::string_view visio_kind_word(VisioKind kind);

// The kind of a stored word (exact, lower case), or nothing.
std::optional<VisioKind> visio_kind_from_word(std::string_view word);

// The kind at an index of the list above, or nothing past its end.
std::optional<VisioKind> visio_kind_from_index(size_t index);
