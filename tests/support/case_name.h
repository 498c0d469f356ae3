// The names of table cases in test listings. A case struct with a `name`
// member gives it to the test's name through case_name; its PrintTo prints the
// same name, so that neither the test names nor the listings of CTest carry
// the bytes (or heap addresses) of a case, and both stay the same from build
// to build.
#pragma once

#include <string>

#include <gtest/gtest.h>

namespace domino::testing {

template <typename Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info)
{
    return std::string(info.param.name);
}

} // namespace domino::testing
