#include "base/transcript_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <vector>

#include "base/marker_dir.h"

namespace {

constexpr const char* kPrefix = "dialogue-";
constexpr const char* kSuffix = ".txt";

// The strict comparison demands at least one character between prefix and suffix. Files with other
// names in the directory are neither counted nor deleted.
bool IsTranscriptName(const std::string& name) {
    const std::string prefix = kPrefix, suffix = kSuffix;
    return name.size() > prefix.size() + suffix.size() && name.rfind(prefix, 0) == 0 &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Names sort by the time of their run: "dialogue-20261225-145607-000123.txt".
std::string NewName() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    char pid[16];
    // Padding to six digits keeps names from the same second in numeric order for process ids of
    // up to six digits.
    std::snprintf(pid, sizeof pid, "%06d", static_cast<int>(getpid()));
    return std::string(kPrefix) + stamp + "-" + pid + kSuffix;
}

// Removes the oldest transcripts of `dir` beyond `keep`.
void KeepNewest(const std::string& dir, size_t keep) {
    DIR* d = opendir(dir.c_str());
    if (!d)
        return;
    std::vector<std::string> names;
    while (dirent* entry = readdir(d)) {
        if (IsTranscriptName(entry->d_name))
            names.emplace_back(entry->d_name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    // Written as a sum because names.size() - keep would wrap round when there are fewer files
    // than that. With 7 names and a keep of 5, indexes 0 and 1 are removed.
    for (size_t i = 0; i + keep < names.size(); ++i)
        unlink((dir + "/" + names[i]).c_str());
}

}  // namespace

std::optional<std::string> TranscriptFile::Directory() {
    return OwnPrivateDir("XDG_STATE_HOME", ".local/state", "tarnvex-mini");
}

TranscriptFile::~TranscriptFile() {
    if (m_fd >= 0)
        close(m_fd);
}

bool TranscriptFile::Open() {
    if (m_tried)
        return m_fd >= 0;
    // Set before the attempt, so a failure is final for this object and later lines do not try
    // again.
    m_tried = true;
    const std::optional<std::string> dir = Directory();
    if (!dir)
        return false;
    const std::string path = *dir + "/" + NewName();
    m_fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_fd < 0)
        return false;
    m_path = path;
    // Runs after the new file exists, so that file counts as one of those kept.
    KeepNewest(*dir, kRunsKept);
    return true;
}

void TranscriptFile::WriteLine(const std::string& line) {
    if (!Open())
        return;
    const std::string text = line + "\n";
    // write() may take only part of the text, so the loop goes on from the first byte not yet
    // written.
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = write(m_fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}
