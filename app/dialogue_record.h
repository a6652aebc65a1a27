// The wizard's record of its dialogue with the IAD, for as long as it lives: everything the
// command channel does goes to this run's transcript file (transcript_store.h), and every box
// that tells of a failed dialogue names that file on the standard error stream, so that what went
// wrong can be looked at, or sent to support, afterwards.
#pragma once

#include <cstdio>
#include <string>

#include "base/transcript_store.h"
#include "channel/channel_observer.h"
#include "channel/dialogue_transcript.h"

class WizardDialogueRecord {
  public:
    explicit WizardDialogueRecord(std::FILE* notes = stderr);
    ~WizardDialogueRecord();
    WizardDialogueRecord(const WizardDialogueRecord&) = delete;
    WizardDialogueRecord& operator=(const WizardDialogueRecord&) = delete;

    // This run's file; empty while the channel has not been used.
    const std::string& Path() const { return m_file.Path(); }

  private:
    void OnFailureShown();

    std::FILE* m_notes;
    TranscriptFile m_file;
    DialogueTranscript m_transcript;
    ScopedChannelObserver m_registration;
};
