#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

#include "base/platform_init.h"
#include "cli/cli_app.h"
#include "cli/output_end.h"

int main(int argc, char** argv) {
    if (!PrepareProcess())
        return 1;
    QCoreApplication app(argc, argv);
    const int status = EndOutput(RunCli(std::vector<std::string>(argv + 1, argv + argc)));
    std::fflush(stderr);
    // The link monitor's thread, if one runs, ends with the process.
    std::_Exit(status);
}
