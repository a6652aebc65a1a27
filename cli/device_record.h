// The command line's record of a device's dialogue, when asked for: a transcript of the whole
// dialogue (channel/dialogue_transcript.h, bounded) in a file of the user's alone, opened under
// the rule of every file the command line writes (own_file.h).
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "channel/channel_observer.h"
#include "channel/dialogue_transcript.h"
#include "cli/progress.h"

// The transcript, for as long as it lives; an empty path writes none. A path that cannot be
// used is said on `progress`, and nothing is written.
class DeviceDialogueRecord {
  public:
    DeviceDialogueRecord(Progress& progress, const std::string& transcriptPath);
    ~DeviceDialogueRecord();
    DeviceDialogueRecord(const DeviceDialogueRecord&) = delete;
    DeviceDialogueRecord& operator=(const DeviceDialogueRecord&) = delete;

    // A transcript was asked for and cannot be written.
    bool Failed() const { return m_failed; }

  private:
    bool m_failed = false;
    std::FILE* m_file = nullptr;
    std::unique_ptr<DialogueTranscript> m_transcript;
    std::unique_ptr<ScopedChannelObserver> m_transcriptRegistration;
};

// The transcript of a batch's device beside the results log: "LOG-rowN-MAC.txt" with the log's
// ".csv" left out and the MAC's colons as dashes, "LOG-rowN-MAC-attemptK.txt" for a later
// attempt; empty without a log.
std::string BatchTranscriptPath(const std::string& logPath, int row, const std::string& mac,
                                int attempt = 1);
