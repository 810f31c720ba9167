// Counts the file-system calls one thread makes, at the C library: the
// counter's file replaces stat, open, opendir and their kin in the program
// that links it, notes each call made by a counting thread, then calls the
// C library's own function.
//
//     count_file_calls_here(true);
//     draw();
//     count_file_calls_here(false);
//     EXPECT_EQ(counted_file_calls(), 0);
//
// Only for a program of its own: every test linked with it goes through the
// replacements.
#pragma once

// Starts or stops counting the calling thread's calls. Threads it starts are
// not counted.
void count_file_calls_here(bool on);
// The calls counted since the last reset, and the reset.
int counted_file_calls();
void reset_file_calls();
