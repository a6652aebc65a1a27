// Where the wizard keeps its record of each run's dialogue with the IAD: one file per run in
// $XDG_STATE_HOME/tarnvex-mini (~/.local/state/tarnvex-mini), the last five runs kept. The
// directory is the user's own (mode 0700, made only inside the user's own directories, as
// the single-instance marker's is) and every file is the user's alone (0600).
#pragma once

#include <optional>
#include <string>

class TranscriptFile {
  public:
    static constexpr int kRunsKept = 5;

    // The state directory, made where missing; nothing when none serves.
    static std::optional<std::string> Directory();

    TranscriptFile() = default;
    ~TranscriptFile();
    TranscriptFile(const TranscriptFile&) = delete;
    TranscriptFile& operator=(const TranscriptFile&) = delete;

    // Appends one line. The run's file is made with the first line (a run that never talks
    // to the IAD leaves none and pushes no older one out), and then the oldest files beyond
    // kRunsKept go. Lines are lost silently when no file can be had.
    void WriteLine(const std::string& line);

    // The run's file; empty until the first line made it.
    const std::string& Path() const { return m_path; }

  private:
    bool Open();

    int m_fd = -1;
    bool m_tried = false;
    std::string m_path;
};
