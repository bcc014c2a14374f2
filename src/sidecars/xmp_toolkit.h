#pragma once

#include <mutex>

namespace pelamira {

// exiv2's XMP parser wraps Adobe's XMP toolkit, which is not thread-safe: it is initialised once,
// before any thread of the program starts (main() and the tests' main() call this first; it does
// nothing when called again), and every call into it is made while holding xmpLock(). The same lock
// is handed to the toolkit for its own registrations of namespaces, so it is recursive.
void initializeXmp();
std::unique_lock<std::recursive_mutex> xmpLock();

} // namespace pelamira
