#include "api/transferstall.h"

#include <atomic>

namespace {

// Read by the sync thread's downloads and the window's update download.
std::atomic<int> stallTimeout{60000};

} // namespace

namespace TransferStall {

int timeout()
{
    return stallTimeout.load();
}

void setTimeout(int milliseconds)
{
    stallTimeout.store(milliseconds);
}

} // namespace TransferStall
