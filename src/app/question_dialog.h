// A yes-or-no question in a small window centred on the screen. It keeps no
// state: the caller holds a pending flag, asks in every frame while it is
// set and clears it when an answer comes.
//
//   if (app.questions.stop) {
//       DialogAnswer a = ask_dialog(ui, "Terminer la session ?",
//                                   "L'enregistrement va être arrêté et le fichier finalisé.",
//                                   "Oui, terminer", "Non, continuer");
//       if (a != DialogAnswer::None) app.questions.stop = false;
//       if (a == DialogAnswer::First) ...
//   }
//
// Interface thread, inside a frame. The window does not block the rest of the
// interface. A window appearing asks for the next frame at once (ImGui sizes
// it in its first, hidden, frame).
#pragma once

#include "app/ui.h"

#include <cstdint>
#include <string_view>

enum class DialogAnswer : uint8_t {
    Second = 0, // the second button was clicked in this frame
    First = 1,  // the first button was clicked in this frame
    None = 2,   // neither; the window stays up
};

DialogAnswer ask_dialog(Ui& ui, std::string_view title, std::string_view message, std::string_view first_label,
                        std::string_view second_label);

// The window's content: the wrapped message, 10 points, the buttons.
void ask_dialog_body(Ui& ui, std::string_view message, std::string_view first_label, std::string_view second_label,
                     DialogAnswer& answer);

// The first button (at least 150 × 40) and the second (at least 110 × 40).
void ask_dialog_buttons(Ui& ui, std::string_view first_label, std::string_view second_label, DialogAnswer& answer);
