// The process's memory as the system counts it.
#pragma once

// Hands the allocator's free pages back to the system, those between blocks
// still in use included. Worth a call after a burst of temporary allocations
// (a start, a font rebuild), never in a loop: it walks the whole heap.
void return_free_memory();
