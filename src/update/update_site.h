// Where the program's own updates come from: the maker's web site, which
// publishes the signed manifest "version.json" and the installers it names,
// and the public key that the manifests are signed for. The program's site
// is the one it was built with (built_update_site, settings/maker_site.h), or
// none; tests point a site of their own at a loopback server, trust their own
// authority and sign with a key of their own.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>

using Ed25519PublicKey = std::array<unsigned char, 32>;

struct UpdateSite {
    // The site's host name (with ":port" for a test server).
    std::string host;
    Ed25519PublicKey public_key{};
    // Where the installer can be downloaded by hand; empty: the site's home
    // page (update_download_page).
    std::string download_page;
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

// The page offered when the installer cannot start.
inline std::string update_download_page(const UpdateSite& site)
{
    return site.download_page.empty() ? update_site_prefix(site) : site.download_page;
}
