/*
 * Decides whether the update site offers a newer version. check_for_update takes its address and
 * current version from update_check_target, which honours the loopback override variables, and
 * passes them to fetch_manifest. fetch_manifest builds its client with update_http_agent, fetches
 * the body, lets parse_manifest verify it and compares both versions through parse_app_version.
 * Every failure becomes a Failed sentence, and calls share no state.
 */
#include "update/check.h"

#include "platform/env.h"
#include "text/utf8.h"
#include "tools/versions.h"

namespace {

constexpr std::chrono::seconds UPDATE_CONNECT_LIMIT{10};

// The value of a test override variable: set and valid UTF-8.
std::optional<std::string> override_variable(const char* name)
{
    // A value that is not valid UTF-8 counts as unset, so the override is then ignored.
    auto value = env_var(name);
    if (!value || !is_valid_utf8(*value))
        return std::nullopt;
    return value;
}

UpdateCheckResult failed(std::string text)
{
    return {UpdateCheckResult::Failed{std::move(text)}};
}

} // namespace

HttpClientSettings update_http_agent(std::chrono::seconds overall_limit, HttpsOnly https_only,
                                     const std::optional<std::filesystem::path>& ca_file)
{
    // The overall limit given to the base settings is replaced two lines below by the caller's
    // limit.
    HttpClientSettings client = http_client_settings(MORVELA_HTTP_NAME, OverallLimit::None, ca_file);
    client.connect_limit = UPDATE_CONNECT_LIMIT;
    client.overall_limit = overall_limit;
    // Only the overall limit ends a slow transfer.
    client.stall_limit = overall_limit;
    // Only HttpsOnly::No lets a plain-http loopback address through.
    client.allow_loopback_http = https_only == HttpsOnly::No;
    return client;
}

UpdateCheckTarget update_check_target(const UpdateSite& site)
{
    auto address = override_variable("MORVELA_UPDATE_URL");
    // An address that is set but not loopback http is ignored, and MORVELA_CURRENT_VERSION with
    // it.
    if (address && is_loopback_http_address(*address)) {
        auto version = override_variable("MORVELA_CURRENT_VERSION");
        // The overriding version is not parsed here; if it is no valid AppVersion, fetch_manifest
        // answers UpToDate.
        return {*address, version ? *version : std::string(APP_VERSION_TEXT), HttpsOnly::No};
    }
    return {update_manifest_url(site), std::string(APP_VERSION_TEXT), HttpsOnly::Yes};
}

UpdateCheckResult fetch_manifest(const std::string& address, std::string_view current_version,
                                 const UpdateSite& site, HttpsOnly https_only, const std::optional<CancelFlag>& cancel)
{
    HttpClientSettings client = update_http_agent(MANIFEST_TIME_LIMIT, https_only, site.ca_file);
    client.cancel = cancel;
    auto body = http_get_text(client, {address, {}}, MANIFEST_MAX_BYTES);
    if (!body) {
        // A refusal by the size limit, or a transfer that broke once the
        // body had begun, is a reading failure; anything else a request one.
        const HttpError& error = body.error();
        if (error.kind == HttpErrorKind::Body || (error.kind == HttpErrorKind::Transport && error.body_started))
            return failed("Réponse illisible du site.");
        return failed("Le site de mise à jour ne répond pas.");
    }
    // A body that arrived whole is still refused unless it is valid UTF-8, before the manifest is
    // read.
    if (!is_valid_utf8(*body))
        return failed("Réponse illisible du site.");

    auto manifest = parse_manifest(*body, site.public_key, update_site_prefix(site));
    if (!manifest)
        return failed(std::move(manifest.error()));

    // Only a strictly greater offer counts: with the current version "0.8.1", "0.9.0" is
    // Available, while "0.8.1" itself is UpToDate. A current version that does not parse also
    // gives UpToDate.
    auto current = parse_app_version(current_version);
    auto offered = parse_app_version(manifest->version);
    if (current && offered && *offered > *current)
        return {UpdateCheckResult::Available{std::move(*manifest)}};
    return {UpdateCheckResult::UpToDate{}};
}

UpdateCheckResult check_for_update(const UpdateSite& site, const std::optional<CancelFlag>& cancel)
{
    UpdateCheckTarget target = update_check_target(site);
    return fetch_manifest(target.address, target.current_version, site, target.https_only, cancel);
}
