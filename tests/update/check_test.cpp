#include "update/check.h"

#include "support/https_test_server.h"
#include "support/loopback_http_server.h"
#include "support/scoped_env.h"
#include "support/signed_manifest.h"

#include <gtest/gtest.h>

namespace {

// Message expected for every transport failure below: a refused connection, a 403 or missing path,
// plain http under https-only, and a redirect that is not followed.
const std::string NO_ANSWER = "Le site de mise à jour ne répond pas.";
// Message expected for a body that cannot be taken as text: one byte over MANIFEST_MAX_BYTES, or
// bytes that are not UTF-8. A text body that is not a manifest gets a different message.
const std::string UNREADABLE_ANSWER = "Réponse illisible du site.";

// The maker's site played by the loopback HTTPS server, with the tests' key.
struct TestSite {
    HttpsTestServer server;
    TestSigningKey key;
    UpdateSite site;

    TestSite()
    {
        site.host = "127.0.0.1:" + std::to_string(server.port());
        site.public_key = key.public_key;
        site.ca_file = HttpsTestServer::ca_file();
    }

    // The installer address is built from the site prefix so that parse_manifest's address check
    // passes. Only the version varies between calls.
    std::string manifest(const std::string& version) const
    {
        ManifestFields fields;
        fields.version = version;
        fields.url = update_site_prefix(site) + "Morvela-installateur-" + version + ".exe";
        return signed_manifest_json(key, fields);
    }
};

// Returns a marker text when the result is not Failed, so an assertion message is always readable.
std::string failure_text(const UpdateCheckResult& result)
{
    auto* failed = std::get_if<UpdateCheckResult::Failed>(&result.value);
    return failed ? failed->text : "<no failure>";
}

} // namespace

TEST(LoopbackHttpAddress, AcceptsOnlyPlainHttpTo127001WithAnOptionalPort)
{
    struct Case {
        const char* url;
        bool accepted;
    };
    const Case cases[] = {
        {"http://127.0.0.1", true},
        {"http://127.0.0.1/", true},
        {"http://127.0.0.1:8080/version.json", true},
        {"http://127.0.0.1:65535", true},
        {"http://127.0.0.1/a@example.net/", true}, // the host ends at the first "/"
        {"http://127.0.0.1.example.net/", false},
        {"http://127.0.0.1@example.net/", false},
        {"http://127.0.0.1:80@example.net/", false},
        {"http://127.0.0.1:/", false},
        {"http://127.0.0.1:65536/", false},
        {"http://127.0.0.1:123456/", false},
        {"http://127.0.0.1?x", false},
        {"http://127.0.0.10/", false},
        {"http://localhost:8080/", false},
        {"https://127.0.0.1/", false},
        {"HTTP://127.0.0.1/", false},
        {"http://[::1]/", false},
        {" http://127.0.0.1/", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_loopback_http_address(c.url), c.accepted) << c.url;
}

TEST(UpdateCheckTarget, UsesTheEnvironmentOnlyForAQualifyingLoopbackAddress)
{
    UpdateSite site;
    site.host = "maj.example";
    // What update_check_target returns when there is no usable override: the site's manifest
    // address, version 0.8.1 and https only.
    const UpdateCheckTarget built_in{"https://maj.example/version.json", "0.8.1", HttpsOnly::Yes};
    struct Case {
        std::optional<std::string> url;
        std::optional<std::string> version;
        UpdateCheckTarget target;
    };
    // An override that is not plain-http loopback, or not UTF-8, is dropped entirely, and the
    // version variable is then ignored too. A qualifying override sets HttpsOnly::No and lets the
    // version variable replace 0.8.1, even with text that is no version. Only a version that is
    // not UTF-8 falls back to 0.8.1.
    const Case cases[] = {
        {std::nullopt, std::nullopt, built_in},
        {std::nullopt, "0.1.0", built_in},
        {"https://127.0.0.1/version.json", "0.1.0", built_in},
        {"http://localhost:8080/version.json", "0.1.0", built_in},
        {"http://127.0.0.1.example.net/version.json", "0.1.0", built_in},
        {"http://127.0.0.1@example.net/version.json", "0.1.0", built_in},
        {"http://127.0.0.1/\xFF", "0.1.0", built_in}, // not UTF-8
        {"http://127.0.0.1", std::nullopt, {"http://127.0.0.1", "0.8.1", HttpsOnly::No}},
        {"http://127.0.0.1:8080/v.json", "0.1.0", {"http://127.0.0.1:8080/v.json", "0.1.0", HttpsOnly::No}},
        {"http://127.0.0.1:8080/v.json", "pas une version", {"http://127.0.0.1:8080/v.json", "pas une version", HttpsOnly::No}},
        {"http://127.0.0.1:8080/v.json", "0.1.0\xFF", {"http://127.0.0.1:8080/v.json", "0.8.1", HttpsOnly::No}},
    };
    for (const Case& c : cases) {
        ScopedEnv env;
        // Both variables are set or unset explicitly in each case, so no value carries over from
        // the previous case.
        c.url ? env.set("MORVELA_UPDATE_URL", *c.url) : env.unset("MORVELA_UPDATE_URL");
        c.version ? env.set("MORVELA_CURRENT_VERSION", *c.version) : env.unset("MORVELA_CURRENT_VERSION");
        EXPECT_EQ(update_check_target(site), c.target) << c.url.value_or("<unset>") << " " << c.version.value_or("<unset>");
    }
}

TEST(UpdateHttpAgent, SetsTheUpdatersLimitsAndUserAgent)
{
    // The connect limit is fixed at 10 s. The stall limit equals the overall limit, so a slow but
    // moving transfer is ended only by the overall limit.
    HttpClientSettings client = update_http_agent(std::chrono::seconds(900), HttpsOnly::Yes);
    EXPECT_EQ(client.user_agent, "Morvela/0.8.1");
    EXPECT_EQ(client.overall_limit, std::chrono::seconds(900));
    EXPECT_EQ(client.connect_limit, std::chrono::seconds(10));
    EXPECT_EQ(client.stall_limit, std::chrono::seconds(900)) << "only the overall limit ends a slow transfer";
    EXPECT_FALSE(client.allow_loopback_http);
    // allow_loopback_http depends only on HttpsOnly::No, whatever time limit is given.
    EXPECT_TRUE(update_http_agent(MANIFEST_TIME_LIMIT, HttpsOnly::No).allow_loopback_http);
}

TEST(FetchManifest, ComparesTheSitesVersionWithTheCurrentOne)
{
    TestSite test;
    test.server.answer("/version.json", {.body = test.manifest("0.9.0")});
    const std::string address = update_manifest_url(test.site);

    // 0.9.0 is above 0.8.1, so the result is Available and carries the signed fields.
    UpdateCheckResult newer = fetch_manifest(address, "0.8.1", test.site, HttpsOnly::Yes);
    auto* available = std::get_if<UpdateCheckResult::Available>(&newer.value);
    ASSERT_TRUE(available) << failure_text(newer);
    EXPECT_EQ(available->manifest.version, "0.9.0");
    EXPECT_EQ(available->manifest.url, update_site_prefix(test.site) + "Morvela-installateur-0.9.0.exe");

    // The result is UpToDate when the current version is equal or newer (0.10.0 is numerically
    // above 0.9.0). It is also UpToDate when the current text is not a version, so an unreadable
    // current version never leads to an update offer.
    for (const char* current : {"0.9.0", "0.10.0", "1.0.0", "not a version"}) {
        UpdateCheckResult result = fetch_manifest(address, current, test.site, HttpsOnly::Yes);
        EXPECT_TRUE(std::holds_alternative<UpdateCheckResult::UpToDate>(result.value)) << current;
    }
    // Only the first request is inspected: its path and the updater's User-Agent.
    auto requests = test.server.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].path, "/version.json");
    EXPECT_EQ(requests[0].header("User-Agent"), "Morvela/0.8.1");
}

TEST(FetchManifest, ReportsRequestReadingAndManifestFailures)
{
    TestSite test;
    TestSigningKey other_key(7);
    ManifestFields fields;
    fields.url = update_site_prefix(test.site) + "x.exe";
    std::string padded_to_limit = test.manifest("0.9.0");
    // Trailing white space after the JSON is accepted, so this manifest is still valid at exactly
    // MANIFEST_MAX_BYTES. That shows the size limit is inclusive.
    padded_to_limit += std::string(MANIFEST_MAX_BYTES - padded_to_limit.size(), ' ');

    test.server.answer("/limit.json", {.body = padded_to_limit});
    test.server.answer("/over.json", {.body = std::string(MANIFEST_MAX_BYTES + 1, ' ')});
    // 0xE9 bytes on their own are Latin-1, not valid UTF-8.
    test.server.answer("/latin1.json", {.body = "{\"notes\":\"\xE9t\xE9\"}"});
    // A 403 carrying a valid manifest is still a failure, so the body of a non-success status is
    // not used.
    test.server.answer("/forbidden.json", {.status = 403, .body = test.manifest("0.9.0")});
    // Signed with a key other than the site's, so only the signature check fails.
    test.server.answer("/other-key.json", {.body = signed_manifest_json(other_key, fields)});
    test.server.answer("/garbage.json", {.body = "<html>"});

    struct Case {
        std::string address;
        std::string text; // empty: Available
    };
    const std::string base = test.server.base_url();
    const Case cases[] = {
        {base + "/limit.json", ""},
        {base + "/over.json", UNREADABLE_ANSWER},
        {base + "/latin1.json", UNREADABLE_ANSWER},
        {base + "/missing.json", NO_ANSWER},
        {base + "/forbidden.json", NO_ANSWER},
        {"https://127.0.0.1:" + std::to_string(closed_loopback_port()) + "/version.json", NO_ANSWER},
        {"http://127.0.0.1:" + std::to_string(test.server.port()) + "/limit.json", NO_ANSWER}, // https only
        {base + "/other-key.json", "Le fichier de mise à jour du site est incorrect (signature)."},
        {base + "/garbage.json", "Le fichier de mise à jour du site est illisible."},
    };
    for (const Case& c : cases) {
        UpdateCheckResult result = fetch_manifest(c.address, "0.8.1", test.site, HttpsOnly::Yes);
        if (c.text.empty())
            EXPECT_TRUE(std::holds_alternative<UpdateCheckResult::Available>(result.value)) << c.address;
        else
            EXPECT_EQ(failure_text(result), c.text) << c.address;
    }
}

TEST(CheckForUpdate, FollowsTheLoopbackOverrideOverPlainHttp)
{
    TestSite test;
    LoopbackHttpServer local;
    // The manifest's installer address stays on the maker's https site.
    local.answer("/dev/version.json", {.body = test.manifest("0.8.1")});
    test.server.answer("/version.json", {.body = test.manifest("0.9.0")});

    struct Case {
        std::optional<std::string> version;
        bool available;
    };
    // With the override, the current version comes from the variable. 0.1.0 and 0.8.0 are below
    // 0.8.1, so they get Available. 9.9.9 is above it, and "zéro" is no version, so both get
    // UpToDate. When the variable is unset, 0.8.1 equals the manifest's version, so the result is
    // UpToDate.
    const Case cases[] = {
        {"0.1.0", true}, {"9.9.9", false}, {"zéro", false}, {std::nullopt, false}, {"0.8.0", true},
    };
    for (const Case& c : cases) {
        ScopedEnv env;
        env.set("MORVELA_UPDATE_URL", local.url("/dev/version.json"));
        c.version ? env.set("MORVELA_CURRENT_VERSION", *c.version) : env.unset("MORVELA_CURRENT_VERSION");
        UpdateCheckResult result = check_for_update(test.site);
        ASSERT_FALSE(std::holds_alternative<UpdateCheckResult::Failed>(result.value)) << failure_text(result);
        EXPECT_EQ(std::holds_alternative<UpdateCheckResult::Available>(result.value), c.available)
            << c.version.value_or("<unset>");
    }
    // Every case asked the loopback server once and never the https site.
    EXPECT_EQ(local.count("/dev/version.json"), std::size(cases));
    EXPECT_EQ(test.server.count("/version.json"), 0u);

    // A host name for the loopback is ignored: the site itself is asked.
    ScopedEnv env;
    env.set("MORVELA_UPDATE_URL", "http://localhost:" + local.base_url().substr(17) + "/dev/version.json");
    env.set("MORVELA_CURRENT_VERSION", "0.1.0");
    UpdateCheckResult result = check_for_update(test.site);
    auto* available = std::get_if<UpdateCheckResult::Available>(&result.value);
    ASSERT_TRUE(available) << failure_text(result);
    EXPECT_EQ(available->manifest.version, "0.9.0"); // compared with 0.8.1, not 0.1.0
    EXPECT_EQ(test.server.count("/version.json"), 1u);
}

TEST(CheckForUpdate, KeepsRedirectsOfTheLoopbackOverrideHttpsOnly)
{
    TestSite test;
    LoopbackHttpServer local;
    local.answer("/version.json", {.body = test.manifest("0.9.0")});
    // A 302 from the plain-http override to a manifest on the same server.
    local.answer("/moved.json", {.status = 302, .location = local.url("/version.json")});
    ScopedEnv env;
    env.unset("MORVELA_CURRENT_VERSION");
    env.set("MORVELA_UPDATE_URL", local.url("/moved.json"));
    // Redirects are followed only over https even under the override. The check therefore fails
    // with no answer, and the target was never requested.
    EXPECT_EQ(failure_text(check_for_update(test.site)), NO_ANSWER);
    EXPECT_EQ(local.count("/version.json"), 0u);
}
