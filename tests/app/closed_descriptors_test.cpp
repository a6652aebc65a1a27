// The wizard started with its standard descriptors closed (from a service, `cmd <&- >&-`):
// before anything else is opened they are made to exist on /dev/null, so that neither the
// display connection nor the lock file nor the telnet socket takes their numbers and gets the
// link monitor's log or a warning written into it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>

#include "private_x_server.h"
#include "tests/app/wizard_on_x.h"

TEST(ClosedDescriptors, TheWizardRunsWithThemOnDevNull) {
    PrivateXServer x;
    std::string why;
    ASSERT_TRUE(x.Start(&why)) << why;
    QTemporaryDir runtime, config;
    chmod(runtime.path().toLocal8Bit().constData(), 0700);
    const QProcessEnvironment env = WizardOnXEnvironment(x.display, runtime.path(), config.path());

    struct Case {
        const char* closed;
        int first;  // the first descriptor closed
    };
    for (const Case& c : {Case{"<&- >&- 2>&-", 0}, Case{">&- 2>&-", 1}}) {
        const char* closed = c.closed;
        SCOPED_TRACE(closed);
        QProcess wizard;
        wizard.setProcessEnvironment(env);
        wizard.start("/bin/sh", {"-c", QString("exec \"$0\" %1").arg(closed), WIZARD_PATH});
        ASSERT_TRUE(wizard.waitForStarted(5000));
        const pid_t pid = static_cast<pid_t>(wizard.processId());

        ASSERT_TRUE(FirstPageShown(x.display, wizard)) << "the first page did not open";
        for (int fd = c.first; fd <= 2; ++fd) {
            const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
            std::error_code error;
            EXPECT_EQ(std::filesystem::read_symlink(link, error).string(), "/dev/null") << link;
        }
        kill(pid, SIGKILL);
        wizard.waitForFinished(10000);
    }
}
