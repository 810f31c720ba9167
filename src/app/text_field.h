// The single-line text field with its French context menu (Couper, Copier,
// Coller, Tout sélectionner).
//
//   TextFieldResponse r = text_field(ui, "dossier", page.recordings_dir_text, "C:\\...");
//   if (r.lost_focus) apply_recordings_dir(...);
//
// The field spans the available width. Its identity is the id text under the
// enclosing ImGui id, so its cursor and selection persist under that name.
// A menu choice gives the field the keyboard focus and is carried out in the
// next frame, inside the field, as the matching keyboard shortcut would be.
// Interface thread, inside a frame.
#pragma once

#include "app/ui.h"

#include <cstddef>
#include <string>
#include <string_view>

struct TextFieldResponse {
    bool changed = false;       // the text was edited in this frame
    bool gained_focus = false;  // the field became active in this frame
    bool lost_focus = false;    // the field stopped being active in this frame
    size_t character_count = 0; // Unicode scalar values of the text after the edit
};

TextFieldResponse text_field(Ui& ui, std::string_view id, std::string& text, std::string_view hint);

// Unicode scalar values in UTF-8 text (continuation bytes not counted).
size_t count_characters(std::string_view text);
