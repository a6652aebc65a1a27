/*
 * Keeps the dialogue with a device in a text file while the object lives. The constructor opens
 * the file, builds a transcript that writes its lines there, and registers it as a channel
 * observer; the destructor takes these down in reverse. An empty path means no record, and a file
 * that cannot be opened is reported and marked as failed without throwing. BatchTranscriptPath
 * makes the file names for a batch.
 */
#include "cli/device_record.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cli/own_file.h"

DeviceDialogueRecord::DeviceDialogueRecord(Progress& progress, const std::string& transcriptPath) {
    if (transcriptPath.empty())
        return;
    std::string why;
    const std::optional<OwnFile> file = OpenOwnFile(transcriptPath, OwnFileUse::Replace, &why);
    // On success the stream owns the descriptor, and fclose closes both. On failure the descriptor
    // is still ours to close, after errno has been read, since close may change it.
    m_file = file ? fdopen(file->fd, "w") : nullptr;
    if (!m_file) {
        if (file) {
            why = std::strerror(errno);
            close(file->fd);
        }
        progress.Step("transcript", "cannot write the transcript " + transcriptPath + ": " + why,
                      {{"path", QString::fromStdString(transcriptPath)}, {"written", false}},
                      Progress::Weight::Result);
        m_failed = true;
        return;
    }
    m_transcript = std::make_unique<DialogueTranscript>([this](const std::string& line) {
        std::fprintf(m_file, "%s\n", line.c_str());
        // Flushed at each line, so that a run cut short leaves the lines written so far.
        std::fflush(m_file);
    });
    m_transcriptRegistration = std::make_unique<ScopedChannelObserver>(*m_transcript);
}

DeviceDialogueRecord::~DeviceDialogueRecord() {
    // The observer must go before the transcript it refers to, and the file is closed last because
    // the transcript still writes to it.
    m_transcriptRegistration.reset();
    m_transcript.reset();  // writes what it held
    if (m_file)
        std::fclose(m_file);
}

std::string BatchTranscriptPath(const std::string& logPath, int row, const std::string& mac,
                                int attempt) {
    if (logPath.empty())
        return {};
    std::string stem = logPath;
    // Log run.csv, row 7, no MAC and attempt 2 give run-row7-unknown-attempt2.txt; a first attempt
    // has no attempt part.
    if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".csv") == 0)
        stem.resize(stem.size() - 4);
    std::string device = mac.empty() ? "unknown" : mac;
    std::replace(device.begin(), device.end(), ':', '-');
    return stem + "-row" + std::to_string(row) + "-" + device +
           (attempt > 1 ? "-attempt" + std::to_string(attempt) : "") + ".txt";
}
