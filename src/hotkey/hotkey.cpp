/*
 * Parses hotkey text into modifier bits and a virtual-key code, words hotkey errors, and runs a
 * system-wide listener on a worker thread. start_hotkey_listener creates the stop signal and
 * channels and moves them into the thread. It then blocks until run_hotkey_listener replies
 * whether registration worked, and only after that hands back a HotkeyListener that holds the
 * press receiver, the stop signal and the thread. Stopping, assigning over or destroying a
 * listener requests the stop and waits a bounded time, so the combination can be registered again.
 */
#include "hotkey/hotkey.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <utility>
#include <vector>

namespace {

// The piece with Unicode white space cut from both ends, in full Unicode lower case.
std::string trimmed_lower(std::string_view piece)
{
    icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(piece.data(), static_cast<int32_t>(piece.size())));
    int32_t start = 0;
    int32_t end = text.length();
    // Steps by whole code points, since U16_LENGTH gives 2 for a surrogate pair and 1 otherwise;
    // char32At on a trailing surrogate yields the pair's code point, so the backward loop never
    // splits a pair either.
    while (start < end && u_isUWhiteSpace(text.char32At(start)))
        start += U16_LENGTH(text.char32At(start));
    while (end > start && u_isUWhiteSpace(text.char32At(end - 1)))
        end -= U16_LENGTH(text.char32At(end - 1));
    icu::UnicodeString trimmed(text, start, end - start);
    // The root locale keeps lower-casing language-neutral, so "MAJ" becomes "maj" whatever the
    // user's language.
    trimmed.toLower(icu::Locale::getRoot());
    std::string out;
    trimmed.toUTF8String(out);
    return out;
}

// The virtual-key code of a lower-cased key piece, or nothing.
std::optional<uint32_t> key_code(const std::string& piece)
{
    // Letters map to the upper-case ASCII code that virtual-key codes use, so "q" gives 'Q' (81);
    // digits keep their own code.
    if (piece.size() == 1 && piece[0] >= 'a' && piece[0] <= 'z')
        return static_cast<uint32_t>(piece[0] - 'a' + 'A');
    if (piece.size() == 1 && piece[0] >= '0' && piece[0] <= '9')
        return static_cast<uint32_t>(piece[0]);
    // The digits after 'f' are read as a decimal that gives up as soon as it passes 24, so a long
    // digit run cannot overflow: "f9" gives 111 + 9 = 120, "f09" the same, and "f0" or "f25" gives
    // nothing.
    if (piece.size() >= 2 && piece[0] == 'f') {
        uint32_t number = 0;
        for (size_t i = 1; i < piece.size(); ++i) {
            if (piece[i] < '0' || piece[i] > '9')
                return std::nullopt;
            number = number * 10 + static_cast<uint32_t>(piece[i] - '0');
            if (number > 24)
                return std::nullopt;
        }
        if (number >= 1)
            return 111 + number;
    }
    return std::nullopt;
}

HotkeyError invalid(std::string reason)
{
    return HotkeyError{HotkeyErrorKind::Invalid, std::move(reason)};
}

} // namespace

// Invalid and Register append their detail to a fixed sentence; AlreadyRegistered ignores the
// detail.
std::string hotkey_error_to_string(const HotkeyError& error)
{
    switch (error.kind) {
    case HotkeyErrorKind::Invalid:
        return "Raccourci invalide : " + error.detail;
    case HotkeyErrorKind::AlreadyRegistered:
        return "Ce raccourci est déjà utilisé par un autre programme : choisissez-en un autre.";
    case HotkeyErrorKind::Register:
        return "Impossible d'enregistrer le raccourci : " + error.detail;
    }
    // Reached only for a kind outside the enumerators, which gives an empty text.
    return {};
}

std::expected<Hotkey, HotkeyError> parse_hotkey(std::string_view text)
{
    Hotkey hotkey;
    bool has_key = false;
    size_t begin = 0;
    // Each pass takes the text up to the next '+' or to the end (substr with npos keeps the rest).
    // For example, " ctrl + + f9 " yields "ctrl", then an empty piece that is skipped, then "f9".
    for (;;) {
        size_t plus = text.find('+', begin);
        std::string piece = trimmed_lower(text.substr(begin, plus == std::string_view::npos ? plus : plus - begin));
        if (!piece.empty()) {
            if (piece == "ctrl" || piece == "ctl" || piece == "control") {
                // A repeated modifier only sets the same bit again.
                hotkey.modifiers |= hotkey_mod_control;
            } else if (piece == "alt") {
                hotkey.modifiers |= hotkey_mod_alt;
            } else if (piece == "shift" || piece == "maj") {
                hotkey.modifiers |= hotkey_mod_shift;
            } else {
                // The unknown-key check runs before the second-key check, so in "Ctrl+A+Ü" the
                // unknown piece is reported, while "Ctrl+A+B" reports a second key.
                auto code = key_code(piece);
                if (!code)
                    return std::unexpected(invalid("touche inconnue « " + piece + " »"));
                if (has_key)
                    return std::unexpected(invalid("une seule touche non modificatrice est permise"));
                hotkey.vk = *code;
                has_key = true;
            }
        }
        if (plus == std::string_view::npos)
            break;
        begin = plus + 1;
    }
    // These checks run only after the whole text is read: "" and "Ctrl" report no key, while "A"
    // reports the missing modifier.
    if (!has_key)
        return std::unexpected(invalid("aucune touche indiquée"));
    if (hotkey.modifiers == 0)
        return std::unexpected(invalid("ajoutez au moins Ctrl, Alt ou Maj"));
    return hotkey;
}

// Compares parsed values, so "ctrl+a" and " A + Control " match.
bool same_hotkey(std::string_view first, std::string_view second)
{
    auto a = parse_hotkey(first);
    auto b = parse_hotkey(second);
    return a && b && *a == *b;
}

void run_hotkey_listener(HotkeyListenerData data)
{
    auto registration = GlobalHotkey::register_hotkey(data.hotkey.modifiers, data.hotkey.vk);
    if (!registration) {
        // An occupied combination gets its own kind, so the user is asked to pick another one;
        // every other failure keeps the system's text as its detail.
        HotkeyErrorKind kind = registration.error().failure == GlobalHotkeyFailure::AlreadyInUse
                                   ? HotkeyErrorKind::AlreadyRegistered
                                   : HotkeyErrorKind::Register;
        data.reply.send(std::unexpected(HotkeyError{kind, registration.error().text}));
        return;
    }
    // The success reply has to go out before listen blocks, because the starter waits for it for
    // at most hotkey_reply_timeout.
    data.reply.send(HotkeyReply{});
    data.reply.release();
    // A closed press channel or a lost repaint never ends the loop: only the stop does.
    registration->listen(data.stop, [&data] { data.presses.send(HotkeyPress{}); });
}

HotkeyListener::HotkeyListener(Receiver<HotkeyPress> presses_in, HotkeyStopSignal stop, WorkerThread thread,
                               std::chrono::milliseconds stop_bound)
    : presses(std::move(presses_in)), stop_(std::move(stop)), thread_(std::move(thread)), stop_bound_(stop_bound)
{
}

// Emptying other.stop_ makes the moved-from listener's stop() return early, so its destructor
// neither requests a stop nor waits on a thread it no longer holds.
HotkeyListener::HotkeyListener(HotkeyListener&& other) noexcept
    : presses(std::move(other.presses)), stop_(std::exchange(other.stop_, std::nullopt)),
      thread_(std::move(other.thread_)), stop_bound_(other.stop_bound_)
{
}

HotkeyListener& HotkeyListener::operator=(HotkeyListener&& other) noexcept
{
    // The listener being replaced is stopped first, within its own bound, so its registration ends
    // before this object takes over the other's parts.
    if (this != &other) {
        (void)stop();
        presses = std::move(other.presses);
        stop_ = std::exchange(other.stop_, std::nullopt);
        thread_ = std::move(other.thread_);
        stop_bound_ = other.stop_bound_;
    }
    return *this;
}

HotkeyListener::~HotkeyListener()
{
    // Past the bound the thread is dropped (detached) and ends by itself.
    (void)stop();
}

WorkerThread HotkeyListener::stop(std::optional<std::chrono::milliseconds> wait)
{
    // Closing comes first and happens on every call, so queued presses are dropped even when the
    // stop was already done.
    presses.close();
    if (!stop_)
        return {}; // moved from, or stopped already
    stop_->request();
    (void)thread_.wait_for(wait.value_or(stop_bound_));
    stop_.reset();
    return std::move(thread_);
}

std::expected<HotkeyListener, HotkeyError> start_hotkey_listener(const Hotkey& hotkey, const RepaintHandle& repaint,
                                                                 DroppedJobs& left)
{
    // If the stop signal cannot be made, the start fails as Register before any thread exists.
    auto stop = HotkeyStopSignal::create();
    if (!stop)
        return std::unexpected(HotkeyError{HotkeyErrorKind::Register, stop.error()});
    auto reply_channel = make_channel<HotkeyReply>();
    auto press_channel = make_channel<HotkeyPress>();
    // The thread owns its reply sender, its press sender paired with the repaint handle, and its
    // stop signal, so nothing in this frame is needed once the wait below gives up.
    WorkerThread thread = WorkerThread::start(
        [data = HotkeyListenerData{hotkey, std::move(reply_channel.sender), {std::move(press_channel.sender), repaint},
                                   *stop}]() mutable { run_hotkey_listener(std::move(data)); });
    HotkeyReply reply;
    ReceiveStatus status = reply_channel.receiver.receive_for(reply, hotkey_reply_timeout);
    if (status != ReceiveStatus::Value) {
        // No reply in time, or the thread ended without one: either way the
        // listener counts as stopped. The thread owns all it uses and ends
        // by itself once it gets through, the stop being raised; it is kept
        // so that the program's exit waits for it.
        stop->request();
        keep_dropped(left, CancelFlag{}, std::move(thread));
        return std::unexpected(HotkeyError{HotkeyErrorKind::Register, std::string(hotkey_listener_stopped_text)});
    }
    if (!reply) {
        // The thread ends right after a failed reply.
        if (!thread.wait_for(hotkey_stop_timeout))
            keep_dropped(left, CancelFlag{}, std::move(thread));
        return std::unexpected(reply.error());
    }
    // The listener gets the default stop_bound, hotkey_stop_timeout.
    return HotkeyListener(std::move(press_channel.receiver), std::move(*stop), std::move(thread));
}
