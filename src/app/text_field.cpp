#include "app/text_field.h"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>

namespace {

// What the context menu asked the field to do, kept in the window's ImGui
// storage under the field's id until the field carries it out.
enum class MenuAction : int {
    None = 0,
    Cut = 1,
    Copy = 2,
    Paste = 3,
    SelectAll = 4, // the field had been focused before: select everything
    FocusOnly = 5, // "Tout sélectionner" on a field never focused
};

// Storage keys of a field, under its id. Focusing a single-line field from
// code selects its whole text, so the menu keeps the selection the field had
// when it was chosen and the field puts it back before acting.
struct FieldState {
    ImGuiStorage* storage = nullptr;
    ImGuiID input_id = 0; // ImGui's id of the editor
    ImGuiID action_key = 0;
    ImGuiID had_focus_key = 0;
    ImGuiID saved_key = 0; // a selection was kept
    ImGuiID start_key = 0;
    ImGuiID end_key = 0;
    ImGuiID cursor_key = 0;
};

FieldState field_state(ImGuiID input_id)
{
    return FieldState{ImGui::GetStateStorage(),       input_id,
                      ImGui::GetID("##menu-action"),  ImGui::GetID("##had-focus"),
                      ImGui::GetID("##saved"),        ImGui::GetID("##selection-start"),
                      ImGui::GetID("##selection-end"), ImGui::GetID("##cursor")};
}

// Keeps the editor's selection and cursor, in bytes, when ImGui still holds
// its editing state.
void save_selection(const FieldState& field)
{
    ImGuiInputTextState* state = ImGui::GetInputTextState(field.input_id);
    field.storage->SetBool(field.saved_key, state != nullptr);
    if (!state)
        return;
    auto bytes_before = [&](int chars) {
        chars = std::clamp(chars, 0, state->CurLenW);
        return ImTextCountUtf8BytesFromStr(state->TextW.Data, state->TextW.Data + chars);
    };
    field.storage->SetInt(field.start_key, bytes_before(state->Stb.select_start));
    field.storage->SetInt(field.end_key, bytes_before(state->Stb.select_end));
    field.storage->SetInt(field.cursor_key, bytes_before(state->Stb.cursor));
}

void restore_selection(const FieldState& field, ImGuiInputTextCallbackData* data)
{
    if (!field.storage->GetBool(field.saved_key, false)) {
        data->SelectionStart = data->SelectionEnd = data->CursorPos = data->BufTextLen;
        return;
    }
    data->SelectionStart = std::clamp(field.storage->GetInt(field.start_key, 0), 0, data->BufTextLen);
    data->SelectionEnd = std::clamp(field.storage->GetInt(field.end_key, 0), 0, data->BufTextLen);
    data->CursorPos = std::clamp(field.storage->GetInt(field.cursor_key, 0), 0, data->BufTextLen);
}

// The clipboard text as a single-line field takes it: control characters
// (line ends, tabs) are dropped, as typing them would be refused.
std::string single_line(const char* text)
{
    std::string kept;
    for (const char* c = text; c && *c; ++c) {
        if (static_cast<unsigned char>(*c) >= 0x20)
            kept += *c;
    }
    return kept;
}

int carry_out_action(ImGuiInputTextCallbackData* data)
{
    auto* state = static_cast<FieldState*>(data->UserData);
    const auto action = static_cast<MenuAction>(state->storage->GetInt(state->action_key, 0));
    if (action == MenuAction::None)
        return 0;
    state->storage->SetInt(state->action_key, 0);
    restore_selection(*state, data);

    int start = std::min(data->SelectionStart, data->SelectionEnd);
    int end = std::max(data->SelectionStart, data->SelectionEnd);
    switch (action) {
    case MenuAction::Cut:
    case MenuAction::Copy: {
        if (start == end) { // as Ctrl+X / Ctrl+C: the whole text when nothing is selected
            start = 0;
            end = data->BufTextLen;
        }
        ImGui::SetClipboardText(std::string(data->Buf + start, data->Buf + end).c_str());
        if (action == MenuAction::Cut && end > start) {
            data->DeleteChars(start, end - start);
            data->SelectionStart = data->SelectionEnd = data->CursorPos = start;
        }
        break;
    }
    case MenuAction::Paste: {
        const std::string pasted = single_line(ImGui::GetClipboardText());
        if (end > start) {
            data->DeleteChars(start, end - start);
            data->CursorPos = start;
        }
        if (!pasted.empty())
            data->InsertChars(data->CursorPos, pasted.data(), pasted.data() + pasted.size());
        data->SelectionStart = data->SelectionEnd = data->CursorPos;
        break;
    }
    case MenuAction::SelectAll:
        data->SelectionStart = 0;
        data->SelectionEnd = data->CursorPos = data->BufTextLen;
        break;
    case MenuAction::FocusOnly:
    case MenuAction::None:
        break;
    }
    return 0;
}

void text_field_menu(Ui& ui, const FieldState& field)
{
    if (!ImGui::BeginPopupContextItem("##menu"))
        return;
    struct Entry {
        const char* label;
        MenuAction action;
    };
    const bool had_focus = field.storage->GetBool(field.had_focus_key, false);
    const Entry entries[] = {
        {"Couper", MenuAction::Cut},
        {"Copier", MenuAction::Copy},
        {"Coller", MenuAction::Paste},
        {"Tout sélectionner", had_focus ? MenuAction::SelectAll : MenuAction::FocusOnly},
    };
    for (const Entry& entry : entries) {
        const bool chosen = ImGui::Selectable(entry.label);
        ui.probe.note_last_item(entry.label);
        if (chosen) {
            save_selection(field);
            field.storage->SetInt(field.action_key, static_cast<int>(entry.action));
            ImGui::CloseCurrentPopup();
        }
    }
    ImGui::EndPopup();
}

} // namespace

size_t count_characters(std::string_view text)
{
    size_t count = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80)
            ++count;
    }
    return count;
}

TextFieldResponse text_field(Ui& ui, std::string_view id, std::string& text, std::string_view hint)
{
    ImGui::PushID(id.data(), id.data() + id.size());
    FieldState field = field_state(ImGui::GetID("##field"));

    // A menu choice waits here: the field takes the focus, and the callback
    // carries the choice out once the field is active.
    if (field.storage->GetInt(field.action_key, 0) != 0 && !ImGui::IsPopupOpen("##menu"))
        ImGui::SetKeyboardFocusHere();

    TextFieldResponse response;
    const std::string hint_text(hint);
    ImGui::SetNextItemWidth(-FLT_MIN);
    response.changed = ImGui::InputTextWithHint("##field", hint_text.c_str(), &text,
                                                ImGuiInputTextFlags_CallbackAlways, carry_out_action, &field);
    response.gained_focus = ImGui::IsItemActivated();
    response.lost_focus = ImGui::IsItemDeactivated();
    if (ImGui::IsItemActive())
        field.storage->SetBool(field.had_focus_key, true);
    ui.probe.note_last_item(id);
    response.character_count = count_characters(text);

    text_field_menu(ui, field);
    ImGui::PopID();
    return response;
}
