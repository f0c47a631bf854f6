// Sessions for the end-to-end tests that print their processes' logs when
// an assertion failed while they ran.
#pragma once

#include <iostream>

#include <gtest/gtest.h>

namespace harness {

// Failed assertions of the running test so far.
inline int FailureCount()
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    if (!test)
        return 0;
    int failures = 0;
    for (int i = 0; i < test->result()->total_part_count(); ++i)
        failures += test->result()->GetTestPartResult(i).failed() ? 1 : 0;
    return failures;
}

template <class Base>
class Logged : public Base {
public:
    using Base::Base;
    ~Logged()
    {
        if (FailureCount() > failuresBefore_)
            std::cout << this->Logs();
    }

private:
    int failuresBefore_ = FailureCount();
};

}  // namespace harness
