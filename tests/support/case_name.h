#pragma once

#include <gtest/gtest.h>

#include <string>

// Names each instance of a parameterised test after the `name` of its case, as in
//   INSTANTIATE_TEST_SUITE_P(Group, Suite, testing::Values(...), case_name());
// The name must be one GoogleTest accepts: letters, digits and underscores.
struct case_name {
  template <typename Case>
  std::string operator()(const testing::TestParamInfo<Case>& info) const {
    return std::string(info.param.name);
  }
};
