// Test entry shared by every test program: private runtime and configuration directories,
// and the application object of the layer under test. The GUI layer's programs get a
// QApplication on the offscreen platform, so that widgets, fonts and message boxes work
// without a display; the core's get a QCoreApplication, as the command line has.
#include <gtest/gtest.h>

#ifdef TARNVEX_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Run as root from sudo or a CI job, no runtime directory is named, and Qt would say so on
    // stderr in every test program, the build's test listing included. The run gets a private
    // one of its own; cases about the variable set or unset it themselves.
    std::string runtime;
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        char dir[] = "/tmp/tarnvex-test-runtime-XXXXXX";
        if (mkdtemp(dir)) {
            runtime = dir;
            setenv("XDG_RUNTIME_DIR", dir, 1);
        }
    }
    // Without a session bus, libdbus would launch one for every Qt program of the run on an X
    // display (dbus-launch, which also leaves a file in ~/.dbus): the probes get none.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
    // The pages read the login settings file at every attempt: the tests and the probes they
    // start meet an empty configuration of their own, never the user's file. Cases about the
    // file write it there.
    // A test program that a test starts again (to kill it, say) shares its parent's folder,
    // which the parent removes: its own would be left behind whenever it is killed.
    std::string config;
    const char* parentConfig = std::getenv("TARNVEX_TEST_CONFIG_HOME");
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    if (!parentConfig || !configHome || std::string(parentConfig) != configHome) {
        char configDir[] = "/tmp/tarnvex-test-config-XXXXXX";
        if (mkdtemp(configDir)) {
            config = configDir;
            setenv("XDG_CONFIG_HOME", configDir, 1);
            setenv("TARNVEX_TEST_CONFIG_HOME", configDir, 1);
        }
    }
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::error_code ignored;
    for (const std::string& dir : {runtime, config})
        if (!dir.empty())
            std::filesystem::remove_all(dir, ignored);
    return result;
}
