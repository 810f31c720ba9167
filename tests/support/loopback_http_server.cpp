#include "support/loopback_http_server.h"

#include <httplib.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

struct LoopbackHttpServer::State {
    httplib::Server server;
    int port = 0;
    std::thread thread;
    mutable std::mutex mutex;
    std::map<std::string, LoopbackAnswer> answers;
    std::vector<std::string> paths;
};

LoopbackHttpServer::LoopbackHttpServer() : state_(std::make_unique<State>())
{
    State* state = state_.get();
    state->server.Get(".*", [state](const httplib::Request& request, httplib::Response& response) {
        LoopbackAnswer answer;
        {
            std::lock_guard lock(state->mutex);
            state->paths.push_back(request.path);
            auto found = state->answers.find(request.path);
            if (found == state->answers.end()) {
                response.status = 404;
                response.set_content("not found", "text/plain");
                return;
            }
            answer = found->second;
        }
        response.status = answer.status;
        if (answer.location)
            response.set_header("Location", *answer.location);
        auto body = std::make_shared<std::string>(std::move(answer.body));
        if (answer.announced_length) {
            // Returning false after the body makes the server drop the
            // connection before the announced length is reached.
            response.set_content_provider(*answer.announced_length, "application/octet-stream",
                                          [body](size_t offset, size_t, httplib::DataSink& sink) {
                                              if (offset >= body->size())
                                                  return false;
                                              return sink.write(body->data() + offset, body->size() - offset);
                                          });
        } else {
            response.set_content(*body, "application/octet-stream");
        }
    });
    state->port = state->server.bind_to_any_port("127.0.0.1");
    if (state->port <= 0)
        throw std::runtime_error("the loopback HTTP server cannot bind");
    state->thread = std::thread([state] { state->server.listen_after_bind(); });
    while (!state->server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    state_->server.stop();
    state_->thread.join();
}

std::string LoopbackHttpServer::base_url() const
{
    return "http://127.0.0.1:" + std::to_string(state_->port);
}

void LoopbackHttpServer::answer(const std::string& path, LoopbackAnswer answer)
{
    std::lock_guard lock(state_->mutex);
    state_->answers[path] = std::move(answer);
}

size_t LoopbackHttpServer::count(const std::string& path) const
{
    std::lock_guard lock(state_->mutex);
    return static_cast<size_t>(std::count(state_->paths.begin(), state_->paths.end(), path));
}
