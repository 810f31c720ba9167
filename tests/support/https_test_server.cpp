#include "support/https_test_server.h"

// The package's build flags (pkg-config) switch its OpenSSL support on.
#include <httplib.h>

#include "platform/process.h"
#include "support/temp_folder.h"

#include <arpa/inet.h>
#include <condition_variable>
#include <mutex>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void run_openssl(const std::vector<std::string>& args)
{
    SpawnOptions options;
    options.stdout_target = OutputTarget::Null;
    options.stderr_target = OutputTarget::Null;
    auto child = spawn_process("openssl", args, options);
    if (!child)
        throw std::runtime_error(child.error());
    if (int code = child->wait(); code != 0)
        throw std::runtime_error("openssl " + args.front() + " failed with code " + std::to_string(code));
}

// The authority and the server's certificate, for 127.0.0.1 and localhost.
struct TestAuthority {
    TempFolder folder;
    fs::path ca_pem, server_pem, server_key;

    TestAuthority()
    {
        const fs::path dir = folder.path();
        ca_pem = dir / "ca.pem";
        server_pem = dir / "server.pem";
        server_key = dir / "server.key";
        write_file_text(dir / "ca.cnf", "[req]\ndistinguished_name=dn\nprompt=no\n[dn]\nCN=Morvela Test CA\n"
                                        "[ext]\nbasicConstraints=critical,CA:TRUE\n"
                                        "keyUsage=critical,keyCertSign,cRLSign\nsubjectKeyIdentifier=hash\n");
        write_file_text(dir / "server.cnf", "[req]\ndistinguished_name=dn\nprompt=no\n[dn]\nCN=127.0.0.1\n");
        write_file_text(dir / "server_ext.cnf", "[ext]\nbasicConstraints=CA:FALSE\n"
                                                "keyUsage=critical,digitalSignature,keyEncipherment\n"
                                                "extendedKeyUsage=serverAuth\n"
                                                "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
        run_openssl({"req", "-x509", "-config", (dir / "ca.cnf").string(), "-extensions", "ext", "-newkey", "ec",
                     "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", (dir / "ca.key").string(),
                     "-out", ca_pem.string(), "-days", "2"});
        run_openssl({"req", "-new", "-config", (dir / "server.cnf").string(), "-newkey", "ec", "-pkeyopt",
                     "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", server_key.string(), "-out",
                     (dir / "server.csr").string()});
        run_openssl({"x509", "-req", "-in", (dir / "server.csr").string(), "-CA", ca_pem.string(), "-CAkey",
                     (dir / "ca.key").string(), "-set_serial", "2", "-out", server_pem.string(), "-days", "2",
                     "-extfile", (dir / "server_ext.cnf").string(), "-extensions", "ext"});
    }
};

const TestAuthority& authority()
{
    static const TestAuthority instance;
    return instance;
}

bool same_name(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

std::optional<std::string> RecordedRequest::header(const std::string& name) const
{
    for (const auto& [key, value] : headers) {
        if (same_name(key, name))
            return value;
    }
    return std::nullopt;
}

struct HttpsTestServer::State {
    httplib::SSLServer server{authority().server_pem.c_str(), authority().server_key.c_str()};
    int port = 0;
    std::thread thread;
    mutable std::mutex mutex;
    std::condition_variable stopping_changed; // also: a pause began, or resume
    bool stopping = false;
    size_t paused = 0;       // answers standing at their pause point
    uint64_t resumptions = 0; // resume() calls: a pause ends at the next one
    // Each answer without its body, and the body apart: shared by every
    // request rather than copied (benchmarks serve a gigabyte).
    std::map<std::string, std::pair<TestResponse, std::shared_ptr<const std::string>>> answers;
    std::vector<RecordedRequest> requests;
};

HttpsTestServer::HttpsTestServer() : state_(std::make_unique<State>())
{
    if (!state_->server.is_valid())
        throw std::runtime_error("the test HTTPS server cannot load its certificate");
    State* state = state_.get();
    state->server.Get(".*", [state](const httplib::Request& request, httplib::Response& response) {
        TestResponse answer;
        std::shared_ptr<const std::string> body;
        {
            std::lock_guard lock(state->mutex);
            RecordedRequest recorded{request.path, request.target, {}};
            for (const auto& [name, value] : request.headers)
                recorded.headers.emplace(name, value);
            state->requests.push_back(std::move(recorded));
            auto found = state->answers.find(request.path);
            if (found == state->answers.end()) {
                response.status = 404;
                response.set_content("not found", "text/plain");
                return;
            }
            answer = found->second.first;
            body = found->second.second;
        }
        response.status = answer.status;
        for (const auto& [name, value] : answer.headers)
            response.set_header(name.c_str(), value);
        size_t piece = std::max<size_t>(answer.piece_bytes, 1);
        // Sends the next piece from `offset`, standing still once at the stall point.
        auto send = [state, body, piece, answer](size_t offset, size_t length, httplib::DataSink& sink) {
            if (answer.stall.count() > 0 && offset == answer.stall_after_bytes) {
                std::unique_lock lock(state->mutex);
                state->stopping_changed.wait_for(lock, answer.stall, [state] { return state->stopping; });
            }
            if (answer.pause_after_bytes && offset == *answer.pause_after_bytes) {
                std::unique_lock lock(state->mutex);
                ++state->paused;
                state->stopping_changed.notify_all();
                const uint64_t resumptions = state->resumptions;
                state->stopping_changed.wait(
                    lock, [state, resumptions] { return state->stopping || state->resumptions != resumptions; });
                --state->paused;
            }
            if (offset >= body->size())
                return false; // announced more than there is: cut the connection
            size_t limit = answer.stall.count() > 0 && offset < answer.stall_after_bytes
                               ? answer.stall_after_bytes - offset
                               : piece;
            if (answer.pause_after_bytes && offset < *answer.pause_after_bytes)
                limit = std::min(limit, *answer.pause_after_bytes - offset);
            return sink.write(body->data() + offset, std::min({piece, length, limit, body->size() - offset}));
        };
        if (answer.chunked) {
            response.set_chunked_content_provider("application/octet-stream",
                                                  [body, send](size_t offset, httplib::DataSink& sink) {
                                                      if (offset >= body->size()) {
                                                          sink.done();
                                                          return true;
                                                      }
                                                      return send(offset, body->size() - offset, sink);
                                                  });
        } else {
            size_t length = answer.announced_length.value_or(body->size());
            if (length > 0)
                response.set_content_provider(length, "application/octet-stream", send);
        }
    });
    state->port = state->server.bind_to_any_port("127.0.0.1");
    if (state->port <= 0)
        throw std::runtime_error("the test HTTPS server cannot bind");
    state->thread = std::thread([state] { state->server.listen_after_bind(); });
    while (!state->server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HttpsTestServer::~HttpsTestServer()
{
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->stopping_changed.notify_all();
    state_->server.stop();
    state_->thread.join();
}

std::string HttpsTestServer::base_url() const
{
    return "https://127.0.0.1:" + std::to_string(state_->port);
}

int HttpsTestServer::port() const
{
    return state_->port;
}

const fs::path& HttpsTestServer::ca_file()
{
    return authority().ca_pem;
}

ServiceAddresses HttpsTestServer::addresses() const
{
    ServiceAddresses addresses;
    addresses.github_api = base_url();
    addresses.github_download = base_url();
    addresses.huggingface = base_url();
    addresses.ca_file = ca_file();
    return addresses;
}

TestResponse redirect_to(const std::string& location, int status)
{
    TestResponse response;
    response.status = status;
    response.headers = {{"Location", location}};
    return response;
}

void HttpsTestServer::redirect_chain(const std::string& path, int hops, const std::string& final_path)
{
    std::string from = path;
    for (int hop = 1; hop <= hops; ++hop) {
        std::string to = hop == hops ? final_path : path + "/hop" + std::to_string(hop);
        answer(from, redirect_to(url(to)));
        from = to;
    }
}

void HttpsTestServer::answer(const std::string& path, TestResponse response)
{
    std::lock_guard lock(state_->mutex);
    auto body = std::make_shared<const std::string>(std::move(response.body));
    response.body.clear();
    state_->answers[path] = {std::move(response), std::move(body)};
}

std::vector<RecordedRequest> HttpsTestServer::requests() const
{
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

size_t HttpsTestServer::count(const std::string& path) const
{
    std::lock_guard lock(state_->mutex);
    return static_cast<size_t>(std::count_if(state_->requests.begin(), state_->requests.end(),
                                             [&](const RecordedRequest& r) { return r.path == path; }));
}

int closed_loopback_port()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("no loopback port");
    ::close(fd);
    return ntohs(address.sin_port);
}

bool HttpsTestServer::wait_for_pause(std::chrono::milliseconds limit)
{
    std::unique_lock lock(state_->mutex);
    return state_->stopping_changed.wait_for(lock, limit, [this] { return state_->paused > 0; });
}

void HttpsTestServer::resume()
{
    {
        std::lock_guard lock(state_->mutex);
        ++state_->resumptions;
    }
    state_->stopping_changed.notify_all();
}
