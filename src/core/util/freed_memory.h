#pragma once

// The allocator keeps the memory a program frees for its next allocations, in every thread's
// arena, so after a large reading is let go (the start's comparison of every entry file, a long
// list, the agenda of a large journal) the process would go on holding pages it no longer uses.
namespace freed_memory {

// Lets the threads share two heaps instead of one each (glibc's default, up to eight per core):
// what one thread frees then serves the others, rather than staying with a heap that thread may
// never use again. A MALLOC_ARENA_MAX set in the environment stands. Call first thing in main,
// before any thread starts.
void shareHeapsBetweenThreads();

// Hands the free pages of the heap back to the system now; does nothing where the C library
// cannot. Takes tens of milliseconds on a large heap of small blocks.
void returnNow();

// The same on a pool thread once no further call has come for a second, so a burst of readings
// costs one return. UI thread only.
void returnSoon();

} // namespace freed_memory
