// Cleaning the two transcribed sources and merging them into one transcript.
//
// The speech model invents phrases on silence or music (bracketed sound
// descriptions, subtitle credits), and the microphone hears the meeting
// sound from the loudspeakers, so Participants speech comes back as Moi
// phrases. merge_speakers drops both and orders the rest by time:
//
//     std::vector<TranscriptSegment> phrases = merge_speakers(moi, participants);
//
// Pure functions: any thread.
#pragma once

#include "analysis/transcript/transcript.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The words of a text: fully lower-cased, split at every character that is
// not Unicode alphabetic or numeric (apostrophes and hyphens split too),
// empty pieces dropped, repeats kept. "Aujourd'hui, c'est l'été 2024 !"
// gives aujourd, hui, c, est, l, été, 2024.
std::vector<std::string> word_list(std::string_view text);

// The same words, handed one at a time to `visit` (a view that lives during
// the call only), without building the list.
void normalized_words(std::string_view text, const std::function<void(std::string_view word)>& visit);

// A phrase the model invents rather than hears: empty, a bracketed or
// parenthesised sound description, subtitle credits, or no word at all.
bool is_noise_segment(std::string_view text);

// The phrases of both sources without noise and without Moi phrases that
// echo a Participants phrase (overlapping it for at least half their
// duration and sharing at least 60 % of the shorter word list), sorted by
// start, Moi first at equal starts, each source keeping its order.
std::vector<TranscriptSegment> merge_speakers(const std::vector<TranscriptSegment>& moi,
                                              const std::vector<TranscriptSegment>& participants);

