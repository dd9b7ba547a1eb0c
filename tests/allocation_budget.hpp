// SPDX-License-Identifier: MIT
#ifndef XMLDOC_TESTS_ALLOCATION_BUDGET_HPP
#define XMLDOC_TESTS_ALLOCATION_BUDGET_HPP

namespace test {

// One allocator's bookkeeping. While armed, the failAt-th request fails.
struct Budget {
    long long live = 0;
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
