/*
 * Runs one blocking GET per call through a libcurl easy handle and passes the final answer's start
 * and body pieces to the caller's HttpBodyHandler. http_get sets the options that keep fetching on
 * https with one loopback exception, verified certificates, limited redirects and time limits,
 * then calls curl_easy_perform. During the transfer libcurl calls receive_header, receive_body and
 * watch_for_stall with a Transfer that records what happened. Afterwards http_get turns that
 * record and libcurl's code into an HttpError of kind Body, Status or Transport. http_get_text
 * collects a bounded body on top of http_get.
 */
#include "tools/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <new>

namespace {

// Given as CURLOPT_MAXREDIRS; a longer chain ends with CURLE_TOO_MANY_REDIRECTS, shown as "trop de
// redirections".
constexpr long MAX_REDIRECTS = 10;
// Given as CURLOPT_BUFFERSIZE, which bounds the largest piece libcurl passes to receive_body at
// once.
constexpr long RECEIVE_BUFFER_BYTES = 256 * 1024;

void initialise_curl_once()
{
    // call_once keeps the global initialisation to a single run even when several threads start
    // requests together; every http_get calls this first.
    static std::once_flag once;
    // Never paired with curl_global_cleanup: a detached worker may still be
    // inside libcurl while the program ends.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// These deleters let unique_ptr free the handle and the header list on every exit, thrown
// exceptions included.
struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Folds only ASCII letters; the four-iterator std::equal also compares lengths, so "Location"
// matches "location" but not "Locations".
bool same_name(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// The French description of a failed transfer, with libcurl's own detail
// (host, port, certificate problem) in parentheses.
std::string transport_error_text(CURLcode code, const char* detail)
{
    std::string text;
    switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
        text = "adresse refusée : seules les adresses https:// sont suivies";
        break;
    case CURLE_URL_MALFORMAT:
        text = "adresse invalide";
        break;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
        text = "serveur introuvable";
        break;
    case CURLE_COULDNT_CONNECT:
        text = "connexion au serveur impossible";
        break;
    case CURLE_OPERATION_TIMEDOUT:
        text = "le serveur ne répond pas à temps";
        break;
    case CURLE_TOO_MANY_REDIRECTS:
        text = "trop de redirections";
        break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        text = "connexion sécurisée impossible";
        break;
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        text = "connexion interrompue";
        break;
    case CURLE_OUT_OF_MEMORY:
        text = "mémoire insuffisante";
        break;
    default:
        text = "échec de la requête";
        break;
    }
    // libcurl's detail buffer is preferred, with its generic text for the code as a fallback;
    // trailing newlines and spaces are dropped so the text reads "<French text> (<detail>)".
    std::string extra = (detail != nullptr && detail[0] != '\0') ? detail : curl_easy_strerror(code);
    while (!extra.empty() && (extra.back() == '\n' || extra.back() == ' '))
        extra.pop_back();
    return text + " (" + extra + ")";
}

// Shared between http_get and libcurl's callbacks for one transfer.
struct Transfer {
    CURL* easy = nullptr;
    const HttpBodyHandler* handler = nullptr;
    std::chrono::milliseconds stall_limit{};
    const CancelFlag* cancel = nullptr;
    // Starts at -1 so that the first progress call, whose count is 0, counts as a change and
    // starts the stall clock.
    curl_off_t last_bytes = -1;
    std::chrono::steady_clock::time_point last_change = std::chrono::steady_clock::now();
    // These two flags tell http_get why libcurl aborted, since both cases end with the same code.
    bool stalled = false;
    bool cancelled = false;
    // Set before on_start runs, so body_started is true even when on_start refuses.
    bool started = false;
    bool location_seen = false; // the current answer's headers name a Location
    std::optional<std::string> refusal;  // the handler's text, once it refused
    std::exception_ptr exception;        // a handler's exception, rethrown after the transfer

    std::expected<void, std::string> start()
    {
        started = true;
        HttpResponseStart info;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &info.status);
        // libcurl gives -1 when the answer announces no length; content_length then stays empty.
        curl_off_t length = -1;
        if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
            info.content_length = static_cast<uint64_t>(length);
        if (handler->on_start)
            return handler->on_start(info);
        return {};
    }
};

bool starts_with_name(std::string_view line, std::string_view name)
{
    // Needs a colon right after the name: "Location: x" matches, "Location" alone and "Locations:
    // x" do not.
    return line.size() > name.size() && line[name.size()] == ':' && same_name(line.substr(0, name.size()), name);
}

// Header lines of every answer, redirects included, each blank line ending
// one. The body handler starts at the end of the final answer's headers, so
// a transfer that breaks before its first byte is still a broken body, not
// a failed request.
size_t receive_header(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (transfer->started)
        return bytes; // trailers of a chunked body
    std::string_view line(data, bytes);
    // A status line begins a new answer (a redirect or an interim one), so the Location mark of
    // the previous answer is cleared.
    if (line.starts_with("HTTP/")) {
        transfer->location_seen = false;
        return bytes;
    }
    if (starts_with_name(line, "Location")) {
        transfer->location_seen = true;
        return bytes;
    }
    // Only the blank line that ends a header block goes on; other header lines pass through
    // untouched.
    if (line != "\r\n" && line != "\n")
        return bytes;
    // A 302 with Location is skipped and followed; a 200 starts the body here; a 304 without
    // Location also counts as the answer.
    long status = 0;
    curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
    // Interim answers, refusals (FAILONERROR makes them errors) and
    // redirects that libcurl follows are not the answer.
    if (status < 200 || status >= 400 || (status >= 300 && transfer->location_seen))
        return bytes;
    try {
        if (auto started = transfer->start(); !started) {
            transfer->refusal = started.error();
            // Returning a count other than the one given makes libcurl end the transfer with a
            // write error; the refusal text is kept for http_get.
            return 0;
        }
    } catch (...) {
        transfer->exception = std::current_exception();
        return 0;
    }
    return bytes;
}

size_t receive_body(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    size_t bytes = size * count;
    // Nothing may unwind through libcurl: an exception is kept and rethrown
    // once curl_easy_perform has returned.
    try {
        // Starts here when no blank header line did, so on_start comes before the first on_data.
        if (!transfer->started) {
            if (auto started = transfer->start(); !started) {
                transfer->refusal = started.error();
                // CURL_WRITEFUNC_ERROR stops the transfer; http_get reports the kept refusal as a
                // Body error.
                return CURL_WRITEFUNC_ERROR;
            }
        }
        if (transfer->handler->on_data) {
            if (auto taken = transfer->handler->on_data(std::string_view(data, bytes)); !taken) {
                transfer->refusal = taken.error();
                return CURL_WRITEFUNC_ERROR;
            }
        }
    } catch (...) {
        transfer->exception = std::current_exception();
        return CURL_WRITEFUNC_ERROR;
    }
    return bytes;
}

// libcurl calls this at least once a second, and after every piece: the
// moment of the last byte tells a stall, which libcurl's own low-speed test
// (an average over several seconds) would notice late. A raised cancel flag
// ends the transfer here too.
int watch_for_stall(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t)
{
    auto* transfer = static_cast<Transfer*>(user);
    // Checked first, so a raised flag wins over a stall at the same moment.
    if (transfer->cancel && transfer->cancel->is_raised()) {
        transfer->cancelled = true;
        return 1;
    }
    auto now = std::chrono::steady_clock::now();
    // Any change in the received count resets the clock; with a 30 s limit, a count that stays the
    // same for 30 s ends the transfer.
    if (received != transfer->last_bytes) {
        transfer->last_bytes = received;
        transfer->last_change = now;
        return 0;
    }
    if (now - transfer->last_change >= transfer->stall_limit) {
        transfer->stalled = true;
        // A nonzero return makes libcurl abort with CURLE_ABORTED_BY_CALLBACK; stalled lets
        // http_get give its own text.
        return 1;
    }
    return 0;
}

std::string seconds_text(std::chrono::milliseconds duration)
{
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
    // Truncated to whole seconds with a floor of 1: 30000 ms gives "30 s", 500 ms gives "1 s".
    return std::to_string(seconds < 1 ? 1 : seconds) + " s";
}

} // namespace

HttpClientSettings http_client_settings(HttpClientName name, OverallLimit limit,
                                        const std::optional<std::filesystem::path>& ca_file)
{
    HttpClientSettings client;
    client.user_agent = std::string(name.product) + "/" + std::string(name.version);
    client.connect_limit = std::chrono::seconds(15);
    // With OverallLimit::None overall_limit stays empty, so CURLOPT_TIMEOUT_MS is never set.
    if (limit == OverallLimit::ThirtySeconds)
        client.overall_limit = LOOKUP_TIME_LIMIT;
    client.stall_limit = std::chrono::seconds(30);
    client.ca_file = ca_file;
    return client;
}

bool is_loopback_http_address(std::string_view url)
{
    constexpr std::string_view LOOPBACK = "http://127.0.0.1";
    if (!url.starts_with(LOOPBACK))
        return false;
    std::string_view rest = url.substr(LOOPBACK.size());
    if (rest.starts_with(':')) {
        size_t digits = 1;
        while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9')
            ++digits;
        std::string_view port = rest.substr(1, digits - 1);
        if (port.empty() || port.size() > 5 || std::stoul(std::string(port)) > 65535)
            return false;
        rest.remove_prefix(digits);
    }
    return rest.empty() || rest.front() == '/';
}

HttpRequest github_accept_header(HttpRequest request)
{
    // Removes every Accept header whatever its case, so exactly one Accept remains.
    std::erase_if(request.headers, [](const auto& header) { return same_name(header.first, "Accept"); });
    request.headers.emplace_back("Accept", "application/vnd.github+json");
    return request;
}

std::expected<void, HttpError> http_get(const HttpClientSettings& client, const HttpRequest& request,
                                        const HttpBodyHandler& handler)
{
    initialise_curl_once();
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    // A null handle from curl_easy_init is reported as bad_alloc.
    if (!easy)
        throw std::bad_alloc();

    std::unique_ptr<curl_slist, HeaderListDeleter> headers;
    for (const auto& [name, value] : request.headers) {
        std::string line = name + ": " + value;
        // On null the old list is still owned by headers and is freed during unwinding; on success
        // ownership passes to the returned head without freeing the list it contains.
        curl_slist* appended = curl_slist_append(headers.get(), line.c_str());
        if (appended == nullptr)
            throw std::bad_alloc();
        (void)headers.release();
        headers.reset(appended);
    }

    // Zeroed so that an empty buffer means libcurl gave no detail; it must outlive
    // curl_easy_perform, which writes into it.
    char detail[CURL_ERROR_SIZE] = {};
    Transfer transfer;
    transfer.easy = easy.get();
    transfer.handler = &handler;
    transfer.stall_limit = client.stall_limit;
    // Points into client, which the caller keeps alive for the whole call.
    if (client.cancel)
        transfer.cancel = &*client.cancel;

    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    // Keeps libcurl from using signals, which matters when several threads run requests.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, detail);
    // Plain http is allowed only for the first address and only when both conditions hold;
    // redirects stay https-only regardless.
    const bool plain_loopback = client.allow_loopback_http && is_loopback_http_address(request.url);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, plain_loopback ? "http,https" : "https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, MAX_REDIRECTS);
    // A status of 400 or more ends the transfer with CURLE_HTTP_RETURNED_ERROR before any body
    // reaches the handler.
    curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 requires the certificate to match the host name.
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (client.ca_file)
        curl_easy_setopt(e, CURLOPT_CAINFO, client.ca_file->c_str());
    if (!client.user_agent.empty())
        curl_easy_setopt(e, CURLOPT_USERAGENT, client.user_agent.c_str());
    if (headers)
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    // Seconds are turned into milliseconds: 15 s becomes 15000.
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(client.connect_limit.count() * 1000));
    if (client.overall_limit)
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(client.overall_limit->count() * 1000));
    // Turns progress calls on; without them neither stall detection nor cancellation would run.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, watch_for_stall);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, RECEIVE_BUFFER_BYTES);
    // Keeps a proxy's CONNECT answer out of receive_header, so its blank line is never taken for
    // the final answer.
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, receive_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, receive_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);

    // A request cancelled before it began never opens a connection.
    transfer.cancelled = transfer.cancel && transfer.cancel->is_raised();
    CURLcode code = transfer.cancelled ? CURLE_ABORTED_BY_CALLBACK : curl_easy_perform(e);
    // Rethrown only after curl_easy_perform has returned, so the exception never crosses libcurl's
    // frames.
    if (transfer.exception)
        std::rethrow_exception(transfer.exception);

    HttpError error;
    if (code == CURLE_OK && !transfer.started) {
        // An empty body: the handler still learns that the answer began.
        if (auto started = transfer.start(); !started)
            transfer.refusal = started.error();
    }
    error.body_started = transfer.started;
    // The refusal is checked before the code, because libcurl reports a refused piece as a write
    // error that would otherwise read as Transport.
    if (transfer.refusal) {
        error.kind = HttpErrorKind::Body;
        error.text = *transfer.refusal;
        return std::unexpected(std::move(error));
    }
    if (code == CURLE_OK)
        return {};
    if (code == CURLE_HTTP_RETURNED_ERROR) {
        error.kind = HttpErrorKind::Status;
        curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &error.status);
        error.text = "HTTP " + std::to_string(error.status);
        return std::unexpected(std::move(error));
    }
    error.kind = HttpErrorKind::Transport;
    // Cancel and stall both reach here as CURLE_ABORTED_BY_CALLBACK, so the flags choose the text.
    if (transfer.cancelled)
        error.text = "requête annulée";
    else if (transfer.stalled)
        error.text = "le serveur ne répond pas à temps (rien reçu pendant " + seconds_text(client.stall_limit) + ")";
    else
        error.text = transport_error_text(code, detail);
    return std::unexpected(std::move(error));
}

std::expected<std::string, HttpError> http_get_text(const HttpClientSettings& client, const HttpRequest& request,
                                                    uint64_t max_bytes)
{
    std::string body;
    HttpBodyHandler handler;
    handler.on_data = [&](std::string_view bytes) -> std::expected<void, std::string> {
        // The subtraction avoids overflow and body never exceeds max_bytes: with max 10, 8 held
        // and a 3-byte piece, 3 > 2 refuses it.
        if (bytes.size() > max_bytes - body.size())
            return std::unexpected("réponse de plus de " + std::to_string(max_bytes) + " octets");
        body.append(bytes);
        return {};
    };
    if (auto got = http_get(client, request, handler); !got)
        return std::unexpected(std::move(got.error()));
    return body;
}
