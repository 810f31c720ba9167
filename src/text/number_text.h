// Numbers as the window writes them in French: a decimal comma, and sizes in
// megabytes or gigabytes (10^6 and 10^9 bytes).
//
//     format_size(8'000'000'000)     // "8,00 Go"
//     decimal_comma_text(2.5, 1)     // "2,5"
//
// Independent of the C locale. Any thread; no state.
#pragma once

#include <cstdint>
#include <string>

// The number with exactly `decimals` digits after a decimal comma, rounded
// to nearest ("2,5", "1,97"); no comma when `decimals` is 0.
std::string decimal_comma_text(double value, int decimals);

// "848 Mo" below 10^9 bytes (whole megabytes, a half rounded to even), else
// "1,97 Go" (two decimals, decimal comma).
std::string format_size(uint64_t bytes);
