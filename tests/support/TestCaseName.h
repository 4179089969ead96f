#pragma once

#include <gtest/gtest.h>

#include <string>

// "<suite>-<case>" of the running test, the '/' of parameterised names as
// '-', so that it can name a file or a settings store.
inline std::string TestCaseName()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (char& c : name)
        if (c == '/')
            c = '-';
    return name;
}
