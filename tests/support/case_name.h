#pragma once

#include <gtest/gtest.h>

#include <concepts>
#include <ostream>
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

// A case with a `name` shows as that name wherever GoogleTest prints it: in a failure's
// message and in the listing from which ctest takes its tests ("GetParam() = name"), where
// GoogleTest would otherwise print the case's bytes. GoogleTest finds PrintTo by
// argument-dependent lookup, in the namespace of the case's type; the cases are declared in
// each test file's unnamed namespace, which is the one namespace a header can add to there.
// A PrintTo of the file's own for a type, which is not a template, is preferred to this one.
namespace {

template <typename Case>
requires requires(const Case& c, std::ostream& os) {
  { os << c.name } -> std::same_as<std::ostream&>;
}
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

}  // namespace
