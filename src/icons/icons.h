// The line icons of the interface: Lucide's SVG drawings, turned into a whole
// SVG document for a colour and a stroke width, with one URI per document.
//
//   IconDocument doc = icon_svg({.colour = Rgba8{0xE2, 0xAF, 0x42, 0xFF}, .size_pt = 22,
//                                .stroke_width = 1.75f, .id = icon_id(Icon::House)});
//   doc.uri     // "bytes://lucide/house.c=e2af42ff.sw=3fe00000.svg"
//   *doc.bytes  // the document, shared by every request with the same key
//
// The program carries the whole icon set (scripts/gen_lucide.py writes it)
// and draws the icons of `Icon`. Documents are built once per colour and
// width and kept for the life of the process; `icon_svg` is safe from any
// thread. Painting an icon into a frame is paint_icon (app/icon_painter.h).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The icons the program draws, by their number.
enum class Icon : uint8_t {
    House = 0,      // top-bar tab "Accueil"
    Video = 1,      // tab "Enregistrer", home tile, rows of the recordings list
    FileText = 2,   // tab "Transcrire", home tile
    Folder = 3,     // home tile "Enregistrements"
    Settings = 4,   // tab "Réglages", home tile
    Flag = 5,       // recording bar "Marquer"
    CircleStop = 6, // recording bar "Arrêter"
    ListVideo = 7,  // tab "Enregistrements"
    Download = 8,   // update button
    UserPlus = 9,   // recording bar "Intervenant"
};
inline constexpr size_t ICON_TABLE_SIZE = 10;

// The set's icon names in ascending byte order; an icon's id is its index.
std::span<const std::string_view> icon_names();
// In the same order, each icon's drawing elements separated by "\n  ".
std::span<const std::string_view> icon_bodies();
// Icon number to icon id.
extern const std::array<uint16_t, ICON_TABLE_SIZE> ICON_TABLE;

// The id of a drawn icon.
uint16_t icon_id(Icon icon);
// The id of a name of the set, or nothing.
std::optional<uint16_t> icon_id_by_name(std::string_view name);

// A colour with its channels premultiplied by alpha, as ImGui keeps colours
// once drawn.
struct Rgba8 {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 255;
};

struct IconRequest {
    std::optional<Rgba8> colour; // opaque white when absent
    float size_pt = 24.0f;       // edge of the square it is drawn in
    float stroke_width = 2.0f;
    uint16_t id = 0; // an index of icon_names()
};

struct IconDocument {
    std::shared_ptr<const std::string> bytes; // the SVG document, never changed
    std::string uri;                          // the same for the same id, colour and width
};

IconDocument icon_svg(const IconRequest& request);

// Test hook: marks the document cache as broken, as an exception escaping
// while it was held would (documents are then built without it), or mends it.
void set_icon_cache_poisoned_for_test(bool poisoned);
