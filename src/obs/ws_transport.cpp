#include "obs/ws_transport.h"

#include "platform/os_error.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/websocket.hpp>

#include <cerrno>

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

std::string error_text(const beast::error_code& error)
{
    if (error.category() == boost::system::system_category() || error.category() == boost::system::generic_category())
        return os_error_text(error.value());
    return error.message();
}

bool is_io_error(const beast::error_code& error)
{
    return error.category() == boost::system::system_category() ||
           error.category() == boost::system::generic_category() || error.category() == net::error::get_misc_category();
}

// Beast over Asio, driven by the caller's thread. A Beast stream whose read
// times out or is cancelled is failed for good, while the client treats
// "nothing yet" as normal. So the transport never cancels a read: it keeps
// one asynchronous read outstanding and runs the io_context only for the
// caller's wait, leaving the read pending for the next call.
class BeastTransport final : public WsTransport {
public:
    BeastTransport() : ws_(context_) {}
    BeastTransport(const BeastTransport&) = delete;
    BeastTransport& operator=(const BeastTransport&) = delete;

    ~BeastTransport() override
    {
        // No closing handshake: the socket just goes away.
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).close(ignored);
    }

    std::expected<void, std::string> open(uint16_t port, std::chrono::milliseconds connect_limit,
                                          std::chrono::milliseconds handshake_limit)
    {
        auto& socket = beast::get_lowest_layer(ws_);
        op_done_ = false;
        socket.async_connect(tcp::endpoint(net::ip::address_v4::loopback(), port), [this](beast::error_code error) {
            op_error_ = error;
            op_done_ = true;
        });
        run_for(connect_limit, op_done_);
        if (!op_done_)
            return std::unexpected(os_error_text(ETIMEDOUT));
        if (op_error_)
            return std::unexpected(error_text(op_error_));

        // Requests and answers are small and interactive.
        beast::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);

        ws_.set_option(websocket::stream_base::decorator(
            [](websocket::request_type& request) { request.erase(beast::http::field::user_agent); }));
        host_ = "127.0.0.1:" + std::to_string(port);
        op_done_ = false;
        ws_.async_handshake(host_, "/", [this](beast::error_code error) {
            op_error_ = error;
            op_done_ = true;
        });
        run_for(handshake_limit, op_done_);
        if (!op_done_)
            return std::unexpected(os_error_text(ETIMEDOUT));
        if (op_error_)
            return std::unexpected(error_text(op_error_));
        return {};
    }

    WsIncoming read(std::chrono::milliseconds wait) override
    {
        try {
            return read_message(wait);
        } catch (const std::exception& error) {
            broken_ = true;
            return {WsIncomingKind::IoError, error.what()};
        }
    }

    bool send_text(std::string_view text, std::chrono::milliseconds limit) override
    {
        try {
            return write_message(text, limit);
        } catch (const std::exception&) {
            broken_ = true;
            return false;
        }
    }

    bool is_open() const override { return !broken_ && ws_.is_open(); }

private:
    WsIncoming read_message(std::chrono::milliseconds wait)
    {
        if (broken_)
            return {WsIncomingKind::Closed, {}};
        if (!read_pending_) {
            read_pending_ = true;
            read_done_ = false;
            ws_.async_read(buffer_, [this](beast::error_code error, std::size_t) {
                read_error_ = error;
                read_done_ = true;
            });
        }
        run_for(wait, read_done_);
        if (!read_done_)
            return {WsIncomingKind::TimedOut, {}};
        read_pending_ = false;
        read_done_ = false;
        if (read_error_) {
            broken_ = true;
            if (read_error_ == websocket::error::closed)
                return {WsIncomingKind::Close, {}};
            if (is_io_error(read_error_))
                return {WsIncomingKind::IoError, error_text(read_error_)};
            return {WsIncomingKind::Failed, error_text(read_error_)};
        }
        WsIncoming incoming;
        incoming.kind = ws_.got_text() ? WsIncomingKind::Text : WsIncomingKind::Binary;
        incoming.data = beast::buffers_to_string(buffer_.data());
        buffer_.consume(buffer_.size());
        return incoming;
    }

    bool write_message(std::string_view text, std::chrono::milliseconds limit)
    {
        if (!is_open())
            return false;
        write_buffer_.assign(text);
        write_done_ = false;
        ws_.text(true);
        ws_.async_write(net::buffer(write_buffer_), [this](beast::error_code error, std::size_t) {
            write_error_ = error;
            write_done_ = true;
        });
        run_for(limit, write_done_);
        if (!write_done_) {
            // A half-written message leaves the stream unusable.
            broken_ = true;
            beast::error_code ignored;
            beast::get_lowest_layer(ws_).close(ignored);
            return false;
        }
        if (write_error_) {
            broken_ = true;
            return false;
        }
        return true;
    }

    // Runs completion handlers until `done` is set or `wait` has passed. A
    // zero wait still runs whatever is ready, so data that has already
    // arrived is taken.
    void run_for(std::chrono::milliseconds wait, const bool& done)
    {
        auto deadline = Clock::now() + wait;
        while (!done) {
            if (context_.stopped())
                context_.restart();
            if (Clock::now() >= deadline) {
                context_.poll();
                return;
            }
            if (context_.run_one_until(deadline) == 0 && context_.stopped() && !done)
                return; // no work left: nothing more can complete
        }
    }

    net::io_context context_; // declared first, so that it outlives the stream
    websocket::stream<tcp::socket> ws_;
    std::string host_;
    beast::flat_buffer buffer_;
    std::string write_buffer_;
    beast::error_code op_error_;
    beast::error_code read_error_;
    beast::error_code write_error_;
    bool op_done_ = false;
    bool read_pending_ = false;
    bool read_done_ = false;
    bool write_done_ = false;
    bool broken_ = false;
};

} // namespace

std::expected<std::unique_ptr<WsTransport>, std::string>
open_ws_transport(uint16_t port, std::chrono::milliseconds connect_limit, std::chrono::milliseconds handshake_limit)
{
    try {
        auto transport = std::make_unique<BeastTransport>();
        auto opened = transport->open(port, connect_limit, handshake_limit);
        if (!opened)
            return std::unexpected(opened.error());
        return transport;
    } catch (const std::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
}
