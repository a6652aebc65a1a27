// The matrix rows that run over loopback (see hostile_matrix.h).
#include "matrix_runner.h"
#include "named_rows.h"

namespace {

class LoopbackMatrix : public ::testing::TestWithParam<matrix::Row> {};

TEST_P(LoopbackMatrix, GivesTheSpecifiedOutcomeWithinItsBounds) {
    const matrix::Row& row = GetParam();
    std::vector<fakeiad::ConnectionLog> logs;
    // Runs before the check because it fills the logs, from the device's transcript once that has
    // stopped. A row without a scenario leaves them empty, which matches its empty list of
    // expected connections.
    matrix::ProbeRun run = matrix::RunOnLoopback(row, logs);
    matrix::CheckRow(row, run, logs);
}

INSTANTIATE_TEST_SUITE_P(Rows, LoopbackMatrix,
                         ::testing::ValuesIn(matrix::RowsAt(matrix::Where::Loopback)), RowName);

}  // namespace

namespace matrix {
using named_rows::PrintTo;
}  // namespace matrix
