// The maker's web addresses and update key, as the build gives them (CMake
// cache variables, see README.md): the host that publishes the program's
// updates with the public key its manifests are signed for, the download
// page, and the pages of the About tab's links row. They belong to whoever
// publishes the program, so a build that names none has no update source and
// no links: nothing unnamed ever reaches the network.
//
//     MakerSite site = built_maker_site();
//     if (!site.update_host.empty()) ...           // an update source exists
//     for (const MakerLink& link : site.links) if (!link.url.empty()) ...
#pragma once

#include "update/update_site.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// One entry of the links row: one of the maker's pages.
struct MakerLink {
    std::string_view label; // hover text
    std::string url;        // https; empty when the build named no page
};

inline constexpr size_t MAKER_LINK_COUNT = 4;

// In the order of the links row's icons: two video channels, the site, the
// code.
using MakerLinks = std::array<MakerLink, MAKER_LINK_COUNT>;

struct MakerSite {
    std::string update_host;                         // "host" or "host:port"; empty: no update source
    std::array<unsigned char, 32> update_public_key{}; // Ed25519; meaningful only with update_host
    std::string download_page;                       // https; empty when not named
    MakerLinks links;
};

// The values this program was built with (checked by the build: https
// addresses, a host name, 64 hexadecimal digits of key).
MakerSite built_maker_site();

// The update site of the values above; none when the build named no update
// host, and then nothing may ask for an update.
std::optional<UpdateSite> built_update_site();
