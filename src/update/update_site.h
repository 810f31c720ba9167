// Where the program's own updates come from: the maker's web site, which
// publishes the signed manifest "version.json" and the installers it names,
// and the public key that the manifests are signed for. Production uses the
// defaults; tests point the site at a loopback server, trust their own
// authority and sign with a key of their own.
#pragma once

#include "settings/maker_site.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>

using Ed25519PublicKey = std::array<unsigned char, 32>;

// The maker's Ed25519 public key. FIXME: the publisher's own key goes here
// before a release: this one was generated for development and its secret
// half was never kept, so no manifest verifies against it.
inline constexpr Ed25519PublicKey UPDATE_PUBLIC_KEY = {
    0x4a, 0x68, 0x22, 0xb6, 0x60, 0x5b, 0xcf, 0x10, 0xe4, 0x1f, 0xb5, 0xb4, 0x4c, 0xd4, 0x16, 0x93,
    0xe2, 0xcb, 0xf0, 0x96, 0x59, 0x42, 0xb8, 0x70, 0x7f, 0x8a, 0x54, 0x30, 0xf7, 0x6b, 0x61, 0x63,
};

struct UpdateSite {
    // The site's host name (with ":port" for a test server).
    std::string host = std::string(MAKER_SITE_HOST);
    Ed25519PublicKey public_key = UPDATE_PUBLIC_KEY;
    // Tests only: a PEM file of the authorities trusted in place of the
    // system's. Verification itself stays on.
    std::optional<std::filesystem::path> ca_file;
};

// "https://<host>/": every installer address a manifest names starts so.
inline std::string update_site_prefix(const UpdateSite& site)
{
    return "https://" + site.host + "/";
}

// The manifest's address on the site.
inline std::string update_manifest_url(const UpdateSite& site)
{
    return update_site_prefix(site) + "version.json";
}
