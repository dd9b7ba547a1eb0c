// SPDX-License-Identifier: MIT
#ifndef XMLDOC_TESTS_ALLOCATION_BUDGET_HPP
#define XMLDOC_TESTS_ALLOCATION_BUDGET_HPP

#include <atomic>

namespace test {

// One allocator's bookkeeping. While armed, the failAt-th request fails.
// Blocks may be taken and given back on several threads at once.
struct Budget {
    std::atomic<long long> live{0};
    long long requests = 0;
    long long failAt = 0;
    bool armed = false;

    bool refuseNext()
    {
        if (!armed)
            return false;
        ++requests;
        return requests == failAt;
    }
};

// The replaced global operator new's (replaced_new.cpp).
extern Budget operatorNewBudget;

} // namespace test

#endif
