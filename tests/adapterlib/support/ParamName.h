// Names parameterised test cases after the `name` member of their parameter.
#pragma once

#include <gtest/gtest.h>

#include <string>

struct ParamName {
    template <typename Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& testCase) const
    {
        return testCase.param.name;
    }
};
