// The matrix rows that need the network lab (see hostile_matrix.h). Needs root; nothing
// leaves the namespaces the lab makes.
#include <unistd.h>

#include "matrix_runner.h"
#include "named_rows.h"
#include "needs_root.h"

namespace {

class LabMatrix : public ::testing::TestWithParam<matrix::Row> {};

TEST_P(LabMatrix, GivesTheSpecifiedOutcomeWithinItsBounds) {
    NEEDS_ROOT("the lab");
    const matrix::Row& row = GetParam();
    std::vector<fakeiad::ConnectionLog> logs;
    matrix::ProbeRun run = matrix::RunInLab(row, logs);
    matrix::CheckRow(row, run, logs);
}

INSTANTIATE_TEST_SUITE_P(Rows, LabMatrix, ::testing::ValuesIn(matrix::RowsAt(matrix::Where::Lab)),
                         RowName);

}  // namespace

namespace matrix {
using named_rows::PrintTo;
}  // namespace matrix
