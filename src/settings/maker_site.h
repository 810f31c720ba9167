// The maker's web addresses, all in this one table: the site that publishes
// the program's updates, its download page and the pages of the About tab's
// links row. Every address is https.
//
//     std::string manifest = "https://" + std::string(MAKER_SITE_HOST) + "/version.json";
//     for (const MakerLink& link : MAKER_LINKS) open(link.url);
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// The site's host name. FIXME: the publisher's own host goes here before a
// release.
inline constexpr std::string_view MAKER_SITE_HOST = "morvela.fr";

// The page where the latest installer can be downloaded by hand.
inline constexpr std::string_view MAKER_DOWNLOAD_PAGE = "https://morvela.fr/telecharger";

// One entry of the links row: the maker's pages.
struct MakerLink {
    std::string_view label; // hover text
    std::string_view url;
};

inline constexpr size_t MAKER_LINK_COUNT = 4;

// In the order of the links row's icons: two video channels, the site, the
// code. FIXME: the pages of the video channels and of the code are the
// publisher's to name before a release; they stay on its own site meanwhile.
inline constexpr std::array<MakerLink, MAKER_LINK_COUNT> MAKER_LINKS{{
    {"Vidéos de présentation", "https://morvela.fr/videos"},
    {"Tutoriels en vidéo", "https://morvela.fr/tutoriels"},
    {"Site de Morvela", "https://morvela.fr/"},
    {"Code source de Morvela", "https://morvela.fr/code"},
}};
