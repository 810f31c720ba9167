#include "settings/maker_site.h"

// The build's values as string literals (CMakeLists.txt writes this file
// from the cache variables).
#include "maker_site_build.inc"

#include <utility>

namespace {

constexpr unsigned char hex_digit_value(char digit)
{
    if (digit >= '0' && digit <= '9')
        return static_cast<unsigned char>(digit - '0');
    if (digit >= 'a' && digit <= 'f')
        return static_cast<unsigned char>(digit - 'a' + 10);
    return static_cast<unsigned char>(digit - 'A' + 10);
}

// The build has checked that a set key is 64 hexadecimal digits.
constexpr std::array<unsigned char, 32> key_from_hex(std::string_view hex)
{
    std::array<unsigned char, 32> key{};
    if (hex.size() != 2 * key.size())
        return key;
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<unsigned char>(hex_digit_value(hex[2 * i]) << 4 | hex_digit_value(hex[2 * i + 1]));
    return key;
}

static_assert(key_from_hex("000102030405060708090a0b0c0d0e0f101112131415161718191A1B1C1D1E1F")[31] == 0x1f);
static_assert(key_from_hex("f0e0d0c0b0a090807060504030201000ffeeddccbbaa99887766554433221100")[0] == 0xf0);

} // namespace

MakerSite built_maker_site()
{
    return MakerSite{
        BUILD_UPDATE_HOST,
        key_from_hex(BUILD_UPDATE_PUBLIC_KEY),
        BUILD_DOWNLOAD_PAGE,
        {{
            {"Vidéos de présentation", BUILD_LINK_VIDEOS},
            {"Tutoriels en vidéo", BUILD_LINK_TUTORIALS},
            {"Site de Morvela", BUILD_LINK_SITE},
            {"Code source de Morvela", BUILD_LINK_CODE},
        }},
    };
}

std::optional<UpdateSite> built_update_site()
{
    MakerSite maker = built_maker_site();
    if (maker.update_host.empty())
        return std::nullopt;
    UpdateSite site;
    site.host = std::move(maker.update_host);
    site.public_key = maker.update_public_key;
    site.download_page = std::move(maker.download_page);
    return site;
}
