#include "sidecars/xmp_toolkit.h"

#include <exiv2/exiv2.hpp>

namespace pelamira {

namespace {

std::recursive_mutex& theLock()
{
    static std::recursive_mutex lock;
    return lock;
}

void lockUnlock(void* data, bool lock)
{
    auto* mutex = static_cast<std::recursive_mutex*>(data);
    if (lock)
        mutex->lock();
    else
        mutex->unlock();
}

} // namespace

void initializeXmp()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // A sidecar that cannot be read is told by the program in its own words, once: the
        // library's warnings on standard error would only repeat it.
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize(lockUnlock, &theLock());
    });
}

std::unique_lock<std::recursive_mutex> xmpLock()
{
    initializeXmp();
    return std::unique_lock<std::recursive_mutex>(theLock());
}

} // namespace pelamira
