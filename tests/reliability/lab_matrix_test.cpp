// The matrix rows that need the network lab (see hostile_matrix.h). Needs root; nothing
// leaves the namespaces the lab makes.
#include <unistd.h>

#include "matrix_runner.h"

namespace {

class LabMatrix : public ::testing::TestWithParam<matrix::Row> {};

TEST_P(LabMatrix, GivesTheSpecifiedOutcomeWithinItsBounds) {
    if (geteuid() != 0)
        GTEST_SKIP() << "the lab needs root";
    const matrix::Row& row = GetParam();
    std::vector<fakeiad::ConnectionLog> logs;
    matrix::ProbeRun run = matrix::RunInLab(row, logs);
    matrix::CheckRow(row, run, logs);
}

INSTANTIATE_TEST_SUITE_P(Rows, LabMatrix, ::testing::ValuesIn(matrix::RowsAt(matrix::Where::Lab)),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace matrix {
void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}
}  // namespace matrix
