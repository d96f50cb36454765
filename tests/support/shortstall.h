#ifndef SHORTSTALL_H
#define SHORTSTALL_H

// Shortens the limit a request may go without a byte for one test function
// and gives the default back when the function ends, passed or failed, so
// that no later test of the program runs with a limit it did not ask for.
//
//     std::optional<ShortStall> stall;
//     void init() { stall.emplace(kLimitMs); }
//     void cleanup() { stall.reset(); }

#include "api/transferstall.h"

class ShortStall
{
public:
    explicit ShortStall(int milliseconds) { TransferStall::setTimeout(milliseconds); }
    ~ShortStall() { TransferStall::setTimeout(TransferStall::kDefaultTimeoutMs); }
    ShortStall(const ShortStall&) = delete;
    ShortStall& operator=(const ShortStall&) = delete;
};

#endif // SHORTSTALL_H
