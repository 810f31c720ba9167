/*
 * Tests the HTTP client against a local HTTPS test server: the settings built for a client name,
 * the Accept header helper, the body size limit and status errors, and the redirect rules. It also
 * covers certificate checking, connection failures, exceptions thrown by a body handler,
 * cancellation, and the byte cap of a download whose size is unknown. The fixture trusts the test
 * server's certificate authority and sets a 30-second overall limit, so each test talks to its own
 * server without reaching the network.
 */
#include "tools/http.h"

#include "support/https_test_server.h"
#include "support/temp_folder.h"
#include "tools/download.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

class Http : public ::testing::Test {
protected:
    HttpClientSettings client() const
    {
        HttpClientSettings settings;
        settings.user_agent = "Essai/1.0";
        settings.overall_limit = std::chrono::seconds(30);
        settings.ca_file = HttpsTestServer::ca_file();
        return settings;
    }

    HttpsTestServer server;
};

} // namespace

// For either name, the user agent is "name/version". The overall limit is 30 seconds or none, as
// asked; the connect limit of 15 s, the stall limit of 30 s and the refusal of loopback http are
// the same in both cases.
TEST(HttpClientSettings, NameTheClientAndSetTheLimitsAskedFor)
{
    struct Case {
        HttpClientName name;
        OverallLimit limit;
        const char* user_agent;
        std::optional<std::chrono::seconds> overall;
    };
    const Case cases[] = {
        {MORVELA_HTTP_NAME, OverallLimit::ThirtySeconds, "Morvela/0.8.1", std::chrono::seconds(30)},
        {{"Vardelis", "0.8.1"}, OverallLimit::None, "Vardelis/0.8.1", std::nullopt},
    };
    for (const Case& c : cases) {
        HttpClientSettings client = http_client_settings(c.name, c.limit, "/ca.pem");
        EXPECT_EQ(client.user_agent, c.user_agent);
        EXPECT_EQ(client.overall_limit, c.overall) << c.user_agent;
        EXPECT_EQ(client.connect_limit, std::chrono::seconds(15));
        EXPECT_EQ(client.stall_limit, std::chrono::seconds(30));
        EXPECT_EQ(client.ca_file, std::filesystem::path("/ca.pem"));
        EXPECT_FALSE(client.allow_loopback_http);
    }
}

TEST(GithubAcceptHeader, ReplacesAnyAcceptHeader)
{
    // The lowercase "accept" is removed, so header names are matched without regard to case. Other
    // headers keep their order, and the new Accept is appended last.
    HttpRequest request{"https://x", {{"accept", "text/html"}, {"X-Other", "1"}}};
    HttpRequest with = github_accept_header(request);
    ASSERT_EQ(with.headers.size(), 2u);
    EXPECT_EQ(with.headers[0], (std::pair<std::string, std::string>{"X-Other", "1"}));
    EXPECT_EQ(with.headers[1], (std::pair<std::string, std::string>{"Accept", "application/vnd.github+json"}));
}

TEST_F(Http, SendsTheUserAgentAndHeadersAndGivesTheBody)
{
    server.answer("/a", {.body = "bonjour"});
    auto body = http_get_text(client(), github_accept_header({server.url("/a"), {}}), 100);
    ASSERT_TRUE(body) << body.error().text;
    EXPECT_EQ(*body, "bonjour");

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("User-Agent"), "Essai/1.0");
    EXPECT_EQ(requests[0].header("Accept"), "application/vnd.github+json");
    // No Authorization header is sent.
    EXPECT_EQ(requests[0].header("Authorization"), std::nullopt);
}

TEST_F(Http, RefusesAStatusOfFourHundredOrMoreAndATooLongBody)
{
    server.answer("/gone", {.status = 404, .body = "absent"});
    auto refused = http_get_text(client(), {server.url("/gone"), {}}, 100);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, HttpErrorKind::Status);
    EXPECT_EQ(refused.error().status, 404);

    // With a limit of 100, a 101-byte body is refused while exactly 100 bytes pass.
    server.answer("/big", {.body = std::string(101, 'x')});
    auto big = http_get_text(client(), {server.url("/big"), {}}, 100);
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error().kind, HttpErrorKind::Body);
    EXPECT_EQ(big.error().text, "réponse de plus de 100 octets");

    server.answer("/exact", {.body = std::string(100, 'x')});
    EXPECT_TRUE(http_get_text(client(), {server.url("/exact"), {}}, 100));
}

TEST_F(Http, FollowsHttpsRedirectsOnly)
{
    server.answer("/target", {.body = "ici"});
    server.answer("/secure", {.status = 302, .headers = {{"Location", server.url("/target")}}});
    auto followed = http_get_text(client(), {server.url("/secure"), {}}, 100);
    ASSERT_TRUE(followed) << followed.error().text;
    EXPECT_EQ(*followed, "ici");

    // Plain http on the same port, used both as a redirect target and as a direct address.
    const std::string plain = "http://127.0.0.1:" + std::to_string(server.port()) + "/target";
    server.answer("/plain", {.status = 302, .headers = {{"Location", plain}}});
    auto refused = http_get_text(client(), {server.url("/plain"), {}}, 100);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, HttpErrorKind::Transport);
    EXPECT_TRUE(refused.error().text.starts_with("adresse refusée : seules les adresses https:// sont suivies"))
        << refused.error().text;

    auto direct = http_get_text(client(), {plain, {}}, 100);
    ASSERT_FALSE(direct);
    EXPECT_TRUE(direct.error().text.starts_with("adresse refusée")) << direct.error().text;
    // Only the https redirect reached "/target"; neither the refused redirect nor the direct http
    // request did.
    EXPECT_EQ(server.count("/target"), 1u);
}

TEST_F(Http, VerifiesTheServerAndReportsConnectionFailures)
{
    server.answer("/a", {.body = "x"});
    HttpClientSettings untrusting = client();
    // Without the CA file, the test server's certificate cannot be verified, so the secure
    // connection fails before any request is made.
    untrusting.ca_file.reset();
    auto untrusted = http_get_text(untrusting, {server.url("/a"), {}}, 100);
    ASSERT_FALSE(untrusted);
    EXPECT_EQ(untrusted.error().kind, HttpErrorKind::Transport);
    EXPECT_TRUE(untrusted.error().text.starts_with("connexion sécurisée impossible (")) << untrusted.error().text;

    // A loopback port with nothing listening, so the connection itself is refused.
    const std::string closed = "https://127.0.0.1:" + std::to_string(closed_loopback_port()) + "/a";
    auto refused = http_get_text(client(), {closed, {}}, 100);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, HttpErrorKind::Transport);
    EXPECT_TRUE(refused.error().text.starts_with("connexion au serveur impossible (")) << refused.error().text;
}

TEST_F(Http, AHandlersExceptionEndsTheTransferAndComesBack)
{
    server.answer("/a", {.body = std::string(4096, 'x')});
    HttpBodyHandler handler;
    handler.on_data = [](std::string_view) -> std::expected<void, std::string> {
        throw std::runtime_error("stop");
    };
    // The exception is not turned into an error value; it leaves http_get as thrown.
    EXPECT_THROW((void)http_get(client(), {server.url("/a"), {}}, handler), std::runtime_error);
}

TEST_F(Http, ARaisedCancelFlagEndsTheRequest)
{
    // Raised before the request: nothing is asked of the server.
    server.answer("/a", {.body = "bonjour"});
    HttpClientSettings early = client();
    // The cancel flag is optional in the settings: it is created, then raised before the call.
    early.cancel.emplace();
    early.cancel->raise();
    auto refused = http_get_text(early, {server.url("/a"), {}}, 100);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, HttpErrorKind::Transport);
    EXPECT_EQ(refused.error().text, "requête annulée");
    EXPECT_EQ(server.count("/a"), 0u);

    // Raised once the body has begun, while the server holds the rest back
    // for longer than the test lasts.
    server.answer("/slow", {.body = std::string(4096, 'x'),
                            .piece_bytes = 1024,
                            .stall_after_bytes = 1024,
                            .stall = std::chrono::seconds(60)});
    HttpClientSettings slow = client();
    slow.cancel.emplace();
    std::chrono::steady_clock::time_point raised_at;
    HttpBodyHandler handler;
    // Raises the flag on the first piece of body, and notes the time so the delay to the end can
    // be measured.
    handler.on_data = [&](std::string_view) -> std::expected<void, std::string> {
        if (!slow.cancel->is_raised()) {
            slow.cancel->raise();
            raised_at = std::chrono::steady_clock::now();
        }
        return {};
    };
    auto cut = http_get(slow, {server.url("/slow"), {}}, handler);
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().kind, HttpErrorKind::Transport);
    EXPECT_EQ(cut.error().text, "requête annulée");
    EXPECT_TRUE(cut.error().body_started);
    // The request ends within 3 s even though the server holds the rest back for 60 s and the
    // stall limit is 30 s, so the cancel is seen without waiting for more data.
    EXPECT_LT(std::chrono::steady_clock::now() - raised_at, std::chrono::seconds(3));
}

TEST_F(Http, DownloadStopsAtTheCapWhenNoSizeIsKnown)
{
    TempFolder temp;
    const auto path = temp.path() / "f.part";
    server.answer("/f", {.body = std::string(3000, 'x'), .chunked = true, .piece_bytes = 1000});

    // With no known size, a cap of 2999 stops the 3000-byte body as interrupted and removes the
    // partial file, while a cap of 3000 accepts exactly 3000 bytes.
    auto capped = download_to_file(client(), {server.url("/f"), {}}, path, 0, 2999, nullptr);
    ASSERT_FALSE(capped);
    EXPECT_EQ(capped.error().failure, DownloadFailure::Interrupted);
    EXPECT_EQ(capped.error().text, "le serveur envoie plus de 2999 octets");
    EXPECT_FALSE(std::filesystem::exists(path));

    auto whole = download_to_file(client(), {server.url("/f"), {}}, path, 0, 3000, nullptr);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->bytes, 3000u);
    EXPECT_EQ(read_file_text(path), std::string(3000, 'x'));
}
