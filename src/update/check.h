// Asking the maker's site whether a newer version of the program exists:
// the manifest "version.json" is fetched, checked (update/manifest.h) and its
// version compared with the program's own.
//
//     UpdateCheckResult result = check_for_update(*site);   // blocks up to about 20 s
//     if (auto* found = std::get_if<UpdateCheckResult::Available>(&result.value)) ...
//
// Blocking, with no shared state: it runs on a check thread (update/workers.h),
// and several checks may run at once.
//
// Two environment variables, read at every check, point it at a local test
// server: MORVELA_UPDATE_URL, when it is a plain-http address of 127.0.0.1
// (is_loopback_http_address), replaces the manifest's address and lets that
// one request use plain http; MORVELA_CURRENT_VERSION then replaces the
// program's version, unchecked. Otherwise both are ignored.
#pragma once

#include "tools/http.h"
#include "update/manifest.h"
#include "update/update_site.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// The one message of a check.
struct UpdateCheckResult {
    // The site's manifest is valid and not newer (or the current version is
    // no valid AppVersion).
    struct UpToDate {
        bool operator==(const UpToDate&) const = default;
    };
    // The manifest's version is greater; the whole manifest travels with it.
    struct Available {
        Manifest manifest;
        bool operator==(const Available&) const = default;
    };
    // A ready-to-show French sentence.
    struct Failed {
        std::string text;
        bool operator==(const Failed&) const = default;
    };
    std::variant<UpToDate, Available, Failed> value;

    bool operator==(const UpdateCheckResult&) const = default;
};

// Whether a client of the updater refuses every address that is not https.
enum class HttpsOnly : bool { No, Yes };

// The time limit of a manifest request, body included.
inline constexpr std::chrono::seconds MANIFEST_TIME_LIMIT{20};
// The largest manifest read.
inline constexpr uint64_t MANIFEST_MAX_BYTES = 64 * 1024;

// The updater's client: user agent "Morvela/0.8.1", the given overall limit
// (which also bounds a stalled transfer), 10 s to connect. With HttpsOnly::No
// only the loopback test address may be plain http (tools/http.h).
HttpClientSettings update_http_agent(std::chrono::seconds overall_limit, HttpsOnly https_only,
                                     const std::optional<std::filesystem::path>& ca_file = {});

// What a check asks and compares with.
struct UpdateCheckTarget {
    std::string address;         // the manifest's address
    std::string current_version; // the program's version text
    HttpsOnly https_only = HttpsOnly::Yes;

    bool operator==(const UpdateCheckTarget&) const = default;
};

// The site's manifest address, version "0.8.1" and https only, unless the
// environment's test override qualifies (see the top of this file).
UpdateCheckTarget update_check_target(const UpdateSite& site);

// Fetches the manifest at `address` and compares its version with
// current_version. Failures: "Le site de mise à jour ne répond pas." (no
// connection, time-out, TLS failure, refused address, error status),
// "Réponse illisible du site." (a body over 64 KiB, not UTF-8, or broken
// while read), or the manifest's own sentence.
// A raised `cancel` ends the request within about a second (a "ne répond
// pas" failure that nobody reads: the program is closing).
UpdateCheckResult fetch_manifest(const std::string& address, std::string_view current_version,
                                 const UpdateSite& site, HttpsOnly https_only,
                                 const std::optional<CancelFlag>& cancel = std::nullopt);

// The check of the site (the program's is built_update_site()), with the
// environment's override.
UpdateCheckResult check_for_update(const UpdateSite& site, const std::optional<CancelFlag>& cancel = std::nullopt);
