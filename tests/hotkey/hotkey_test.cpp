/*
 * Checks that hotkey text parses into modifier flags and a key code, that malformed text is
 * refused with the reason for its first faulty piece, and that two texts are the same hotkey only
 * when both parse. It also checks that errors become user-facing text, and that dropping a
 * listener whose thread is stuck waits only up to its bound.
 */
#include "hotkey/hotkey.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>

namespace {

constexpr uint32_t ctrl = hotkey_mod_control;
constexpr uint32_t alt = hotkey_mod_alt;
constexpr uint32_t shift = hotkey_mod_shift;

} // namespace

// Letters give their upper-case character code and digits give theirs (a gives 65, 0 gives 48). Fn
// gives 111 + n, so F1 gives 112, F9 gives 120 and F24 gives 135. Names match in any case, and the
// empty pieces left by doubled or outer plus signs are skipped.
TEST(ParseHotkey, ReadsCombinations)
{
    struct Case {
        const char* text;
        uint32_t modifiers;
        uint32_t vk;
    };
    const Case cases[] = {
        {"Ctrl+Alt+Shift+F9", 7, 120},
        {"Ctrl+Alt+Shift+F10", 7, 121},
        {"ctrl + MAJ + a", ctrl | shift, 65},
        {"Ctrl++A", ctrl, 65},
        {"Ctrl+F", ctrl, 70},            // a letter, not a function key
        {"Alt+Shift+1", alt | shift, 49},
        {"ctl+z", ctrl, 90},
        {"CONTROL+0", ctrl, 48},
        {"Ctrl+Ctrl+F1", ctrl, 112},     // a repeated modifier changes nothing
        {"Alt+F24", alt, 135},
        {"Alt+f09", alt, 120},           // leading zeros
        {"Maj+\u00a0F2\u3000", shift, 113}, // Unicode blanks around a piece
        {"+Ctrl+B+", ctrl, 66},
    };
    for (const Case& c : cases) {
        auto hotkey = parse_hotkey(c.text);
        ASSERT_TRUE(hotkey) << c.text << ": " << hotkey.error().detail;
        EXPECT_EQ(*hotkey, (Hotkey{c.modifiers, c.vk})) << c.text;
    }
}

// Each text breaks one rule: a key with no modifier, no key at all, an unknown name, or more than
// one non-modifier key. Unknown names are quoted lower-cased, including F0, F25 and an overflowing
// number, and A+x9 reports the unknown x9 rather than the two keys.
TEST(ParseHotkey, GivesTheFirstFaultyPiecesReason)
{
    struct Case {
        const char* text;
        const char* reason;
    };
    const Case cases[] = {
        {"F9", "ajoutez au moins Ctrl, Alt ou Maj"},
        {"Ctrl+Alt", "aucune touche indiquée"},
        {"", "aucune touche indiquée"},
        {" + + ", "aucune touche indiquée"},
        {"Ctrl+F0", "touche inconnue « f0 »"},
        {"Ctrl+F25", "touche inconnue « f25 »"},
        {"Ctrl+F99999999999999999999", "touche inconnue « f99999999999999999999 »"},
        {"Ctrl+Entrée", "touche inconnue « entrée »"},
        {"Ctrl+É", "touche inconnue « é »"},
        {"Win+A", "touche inconnue « win »"},
        {"Ctrl+F1x", "touche inconnue « f1x »"},
        {"A+x9", "touche inconnue « x9 »"},
        {"A+B", "une seule touche non modificatrice est permise"},
        {"Ctrl+A+B", "une seule touche non modificatrice est permise"},
    };
    for (const Case& c : cases) {
        auto hotkey = parse_hotkey(c.text);
        ASSERT_FALSE(hotkey) << c.text;
        EXPECT_EQ(hotkey.error(), (HotkeyError{HotkeyErrorKind::Invalid, c.reason})) << c.text;
    }
}

// Both sides must parse, so Ctrl+ with no key does not equal even itself; modifier order, spacing
// and case do not matter.
TEST(ParseHotkey, SameHotkeyNeedsTwoValidEqualCombinations)
{
    EXPECT_TRUE(same_hotkey("ctrl+alt+a", "Alt + Control + A"));
    EXPECT_FALSE(same_hotkey("Ctrl+A", "Ctrl+"));
    EXPECT_FALSE(same_hotkey("Ctrl+", "Ctrl+"));
    EXPECT_FALSE(same_hotkey("Ctrl+A", "Ctrl+Shift+A"));
}

// Invalid and Register put their detail after a fixed prefix, while AlreadyRegistered gives a
// fixed sentence.
TEST(HotkeyError, ShowsItsText)
{
    EXPECT_EQ(hotkey_error_to_string({HotkeyErrorKind::Invalid, "aucune touche indiquée"}),
              "Raccourci invalide : aucune touche indiquée");
    EXPECT_EQ(hotkey_error_to_string({HotkeyErrorKind::AlreadyRegistered, ""}),
              "Ce raccourci est déjà utilisé par un autre programme : choisissez-en un autre.");
    EXPECT_EQ(hotkey_error_to_string({HotkeyErrorKind::Register, "BadValue"}),
              "Impossible d'enregistrer le raccourci : BadValue");
}

// The worker blocks on a future that the test releases only after the listener is gone, so the
// listener's stop cannot get through. Dropping the listener must still return after the 200 ms
// bound but before hotkey_stop_timeout, leaving the thread to finish on its own.
TEST(HotkeyListener, DroppingItWaitsForAStuckThreadNoLongerThanItsBound)
{
    // A listener thread that does not get through its stop, as one blocked
    // on a display server that no longer answers.
    auto stop = HotkeyStopSignal::create();
    ASSERT_TRUE(stop) << stop.error();
    auto released = std::make_shared<std::promise<void>>();
    auto ended = std::make_shared<std::promise<void>>();
    std::future<void> thread_ended = ended->get_future();
    WorkerThread thread =
        WorkerThread::start([release = released->get_future().share(), ended] {
            release.wait();
            ended->set_value();
        });
    auto presses = make_channel<HotkeyPress>();
    const auto bound = std::chrono::milliseconds(200);
    auto listener = std::make_optional<HotkeyListener>(std::move(presses.receiver), *stop, std::move(thread), bound);

    const auto start = std::chrono::steady_clock::now();
    listener.reset();
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, bound);
    EXPECT_LT(waited, hotkey_stop_timeout);
    // The listener's receiver goes away with it, before the stuck thread ends, so the sender
    // already sees no connection.
    EXPECT_FALSE(presses.sender.is_connected()); // its presses are dropped at once

    // Left alone, the thread still ends once it gets through.
    released->set_value();
    EXPECT_EQ(thread_ended.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}
