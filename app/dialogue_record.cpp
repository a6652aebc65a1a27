#include "app/dialogue_record.h"

#include "pages/show_message.h"
#include "pages/system_box.h"

WizardDialogueRecord::WizardDialogueRecord(std::FILE* notes)
    : m_notes(notes),
      m_transcript([this](const std::string& line) { m_file.WriteLine(line); }),
      m_registration(m_transcript) {
    // A failure box is captioned "ERROR" (a message while the run has not succeeded) or
    // "Error" (the system error box).
    SetMessageShownHook([this](const ShownMessage& m) {
        if (m.caption == QStringLiteral("ERROR"))
            OnFailureShown();
    });
    SetSystemMessageShownHook([this](const SystemMessage& m) {
        if (m.caption == QStringLiteral("Error"))
            OnFailureShown();
    });
}

WizardDialogueRecord::~WizardDialogueRecord() {
    SetMessageShownHook({});
    SetSystemMessageShownHook({});
}

void WizardDialogueRecord::OnFailureShown() {
    m_transcript.Flush();
    if (Path().empty())
        return;  // the channel was never used: the record has nothing to tell
    std::fprintf(m_notes, "tarnvex-mini: the dialogue with the IAD is recorded in %s\n",
                 Path().c_str());
    std::fflush(m_notes);
}
