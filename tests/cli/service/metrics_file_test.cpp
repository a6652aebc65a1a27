// The metrics file is replaced whole: a reader sees one version or the next, never a part;
// the temporary file is never written through a name someone else put there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "cli/service/metrics_file.h"
#include "cli/service/prometheus_text.h"

namespace {

namespace fs = std::filesystem;

class MetricsFile : public ::testing::Test {
  protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("tarnvex-metrics-" + std::to_string(getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string Dir() const { return m_dir.string(); }
    fs::path File() const { return m_dir / kMetricsFileName; }
    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path m_dir;
};

// Two versions of very different sizes, as a station of 1 and of 60 ports.
std::string Version(int ports) {
    std::vector<std::string> names;
    for (int i = 0; i < ports; ++i)
        names.push_back("port" + std::to_string(i));
    StationMetrics m(names);
    m.CountResult("port0", "configured", 1714565002, 30);
    return RenderMetrics(m);
}

}  // namespace

TEST_F(MetricsFile, ReplacesTheFileWithModeForTheCollector) {
    std::string error;
    ASSERT_TRUE(ReplaceMetricsFile(Dir(), "a 1\n", &error)) << error;
    EXPECT_EQ(Read(File()), "a 1\n");
    const mode_t before = umask(077);
    ASSERT_TRUE(ReplaceMetricsFile(Dir(), "a 2\n", &error)) << error;
    umask(before);
    EXPECT_EQ(Read(File()), "a 2\n");
    struct stat st {};
    ASSERT_EQ(stat(File().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);  // node_exporter runs as a user of its own
    // Nothing else is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);
}

TEST_F(MetricsFile, AReaderNeverSeesHalfAFile) {
    const std::string small = Version(1);
    const std::string large = Version(60);
    ASSERT_GT(large.size(), 10 * small.size());
    std::string error;
    ASSERT_TRUE(ReplaceMetricsFile(Dir(), small, &error)) << error;
    std::atomic<bool> done{false};
    std::atomic<int> writes{0};
    std::thread writer([&] {
        std::string why;
        for (int i = 0; i < 3000 && !done; ++i) {
            if (!ReplaceMetricsFile(Dir(), i % 2 ? small : large, &why))
                break;
            ++writes;
        }
        done = true;
    });
    int reads = 0;
    int torn = 0;
    int bothSeen = 0;
    bool sawSmall = false;
    bool sawLarge = false;
    while (!done) {
        const std::string text = Read(File());
        ++reads;
        if (text == small)
            sawSmall = true;
        else if (text == large)
            sawLarge = true;
        else
            ++torn;
        bothSeen = sawSmall && sawLarge;
    }
    writer.join();
    EXPECT_EQ(writes, 3000);
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    EXPECT_TRUE(bothSeen) << "the reader saw only one version in " << reads << " reads";
}

// A folder that others may write (the collector's user): whatever stands at the temporary
// name is removed as an entry, never followed, so the station writes nothing else.
TEST_F(MetricsFile, NeverWritesThroughWhatStandsAtTheTemporaryName) {
    const fs::path victim = m_dir / "victim";
    std::ofstream(victim) << "keep me\n";
    fs::create_symlink(victim, m_dir / kMetricsTemporaryName);
    std::string error;
    ASSERT_TRUE(ReplaceMetricsFile(Dir(), "a 1\n", &error)) << error;
    EXPECT_EQ(Read(victim), "keep me\n");
    EXPECT_EQ(Read(File()), "a 1\n");
    EXPECT_FALSE(fs::is_symlink(File()));
    EXPECT_FALSE(fs::exists(fs::symlink_status(m_dir / kMetricsTemporaryName)));

    // A hard link to another file: the link goes, the file stays as it was.
    fs::create_hard_link(victim, m_dir / kMetricsTemporaryName);
    ASSERT_TRUE(ReplaceMetricsFile(Dir(), "a 2\n", &error)) << error;
    EXPECT_EQ(Read(victim), "keep me\n");
    EXPECT_EQ(Read(File()), "a 2\n");
}

TEST_F(MetricsFile, LeavesTheFileInPlaceWhenANewOneCannotBeMade) {
    std::string error;
    ASSERT_TRUE(ReplaceMetricsFile(Dir(), "a 1\n", &error)) << error;
    // A folder at the temporary name cannot be removed as a file.
    fs::create_directory(m_dir / kMetricsTemporaryName);
    EXPECT_FALSE(ReplaceMetricsFile(Dir(), "a 2\n", &error));
    EXPECT_NE(error.find("the old temporary file"), std::string::npos) << error;
    EXPECT_EQ(Read(File()), "a 1\n");
    fs::remove(m_dir / kMetricsTemporaryName);

    EXPECT_FALSE(ReplaceMetricsFile(Dir() + "/missing", "a 3\n", &error));
    EXPECT_EQ(error, "cannot write the metrics file " + Dir() +
                         "/missing/tarnvex-mini-cli.prom: the folder: No such file or directory");
    EXPECT_EQ(Read(File()), "a 1\n");
}
