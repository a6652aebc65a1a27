// The floor of the command line's start: a program on Qt Core alone that makes its application
// object, prints one line and ends the way the command line ends (the streams flushed, then
// std::_Exit), as `tarnvex-mini-cli --version` does.
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::fputs("tarnvex-mini-cli 1.0.0\n", stdout);
    std::fflush(stdout);
    std::_Exit(0);
}
