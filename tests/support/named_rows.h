// The rows of a test table are known by their name: it names each row's test, and it is what
// gtest prints for a row in a failure instead of the row's bytes. A table of rows with a
// `name` member takes both in its test file:
//
//   namespace {
//   using named_rows::PrintTo;
//   struct LoginCase { const char* name; ... };
//   }
//   INSTANTIATE_TEST_SUITE_P(Dialogues, LoginTable, ::testing::Values(...), RowName);
#pragma once

#include <concepts>
#include <ostream>
#include <string>
#include <string_view>

namespace named_rows {

template <class Row>
concept Named = requires(const Row& row) {
    { row.name } -> std::convertible_to<std::string_view>;
};

// Chosen over gtest's own printer, which would print the row's bytes.
template <Named Row>
void PrintTo(const Row& row, std::ostream* os) {
    *os << std::string_view(row.name);
}

}  // namespace named_rows

// The test name of a row: its name.
inline constexpr auto RowName = [](const auto& info) { return std::string(info.param.name); };
