#include "platform/memory.h"

#include <malloc.h>

void return_free_memory()
{
    // glibc keeps freed memory for reuse and returns only the top of its
    // main heap by itself; this also releases the free pages inside every arena.
    malloc_trim(0);
}
