#pragma once
// The program's hold on memory it no longer uses. The allocator would
// otherwise keep what large transient work freed (loading and saving the
// store, painting the main window) for the whole run, and a tray program
// idles for most of it.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::memory {

// At program start, before much is allocated. Fixes the allocator's
// thresholds for giving memory back: left to itself it raises them after
// every large free and then keeps whatever later work frees below them.
void configureAllocator();

// Has the system map the whole pages of [start, start + size) now, in one
// request, for memory about to be written all over: a page the system
// maps at its first write costs about ten times as much (on a virtual
// machine; less on bare metal), and a fresh megabyte has 256 of them. What
// is mapped already stays as it is; the contents never change. Without the
// request (Linux before 5.14) the pages are mapped as they are written.
void takePages(void* start, std::size_t size);

// Readies the calling thread's heap to hand out about `bytes` more while a
// large piece of work, the life of this object, allocates them in many
// small pieces. The C library grows the heap of a thread other than the
// main one by the page as it needs to, asking the system each time, and
// then takes each page from it at its first write (decoding a large archive
// on a worker did both over a thousand times, and each costs many times a
// later write). Here the heap grows in a few large steps and its pages are
// taken in one request; what the work frees meanwhile is kept for it. What
// the work leaves unused goes back with the next trim of the heap.
class HeapAhead {
public:
    explicit HeapAhead(std::size_t bytes);
    ~HeapAhead();
    HeapAhead(const HeapAhead&) = delete;
    HeapAhead& operator=(const HeapAhead&) = delete;

private:
    bool keeping_ = false;
};

// Gives the memory freed so far back to the system, all but a little at the
// top of each heap that the next showing of a window would ask for again at
// once. Cheap enough for the main thread now and then (after a load, after
// a window closes), not in a loop.
void returnFreedMemory();
// The same on a worker, once for any number of calls made before it runs:
// for work the user waits on, such as the start (going through the
// allocator's every arena takes milliseconds).
void returnFreedMemoryInBackground();

// Unmaps the tables the dynamic linker read to link the program and its
// libraries (symbols, their hash and versions, relocations), once the start
// is over: read whole at the start, since the libraries bind every symbol
// at load, they are read again only where a library is loaded later or a
// symbol looked up by name, and the pages are then mapped again from the
// system's file cache. Reads the loaded files' headers: for a worker.
// Returns the bytes unmapped.
std::size_t releaseLinkingTables();

// Unmaps the code and read-only data of the loaded libraries whose file
// names start with one of `libraries` ("libgio-2.0.so"), where they hold the
// files' own bytes: for libraries the process runs only now and then, which
// are mapped again from the system's file cache when they run. Returns the
// bytes unmapped.
std::size_t releaseCodeOf(std::span<const std::string_view> libraries);

// Names the libraries the process runs only now and then (by the start of
// their file names, as releaseCodeOf takes them): their code, and the
// program's own code that only its start and its quitting run, are unmapped
// on a worker now and each time freed memory is returned (returnFreedMemory:
// when the start has settled, a window hid, the store was saved).
void releaseCodeWhenIdle(std::vector<std::string> libraries);

}  // namespace platform::memory
