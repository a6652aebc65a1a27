// The station's metrics file, DIR/tarnvex-mini-cli.prom, for node_exporter's textfile
// collector (or any reader of the folder). Each version is written whole to a temporary file
// in the same folder, under a name the collector does not read, and renamed over the file:
// a reader opens the old version or the new one, never part of one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

inline constexpr const char* kMetricsFileName = "tarnvex-mini-cli.prom";
// The temporary file: hidden, and not ending in ".prom".
inline constexpr const char* kMetricsTemporaryName = ".tarnvex-mini-cli.prom.new";

// Puts `text` in place as DIR/tarnvex-mini-cli.prom (mode 0644, for the collector's user).
// The temporary file is made new each time (a name left by an earlier run, or put there by
// another user of the folder, is removed, never written through). False, with *error set,
// when the folder cannot take it; the file in place is then left as it was.
bool ReplaceMetricsFile(const std::string& dir, std::string_view text, std::string* error);

// The folder a station keeps its metrics file in, checked and held open for the whole run, as
// root may write there: it must be a folder of the user's own (or root's) that no other user
// can write, reached without a symbolic link that another user could have put on the way
// (LinkInSharedFolder), and opened without following any link once its path is resolved, so
// that nothing swapped in later changes where the file goes. A folder above it may belong to
// someone else (Debian's /var/lib/prometheus is the collector's user's); it cannot redirect
// the file.
class MetricsFolder {
  public:
    // Nothing, with *error set, when `dir` cannot be used.
    static std::optional<MetricsFolder> Open(const std::string& dir, std::string* error);
    MetricsFolder(MetricsFolder&& other) noexcept;
    MetricsFolder(const MetricsFolder&) = delete;
    MetricsFolder& operator=(const MetricsFolder&) = delete;
    MetricsFolder& operator=(MetricsFolder&&) = delete;
    ~MetricsFolder();

    const std::string& Path() const { return m_path; }
    // ReplaceMetricsFile in this folder.
    bool Replace(std::string_view text, std::string* error) const;

  private:
    MetricsFolder(int fd, std::string path) : m_fd(fd), m_path(std::move(path)) {}
    int m_fd = -1;
    std::string m_path;  // as given, for messages
};
