#include "cli/device_record.h"

#include <unistd.h>

#include <QJsonObject>
#include <algorithm>

#include "base/codepage.h"
#include "base/transcript_store.h"

namespace {

const char* ReasonCode(LoginReason reason) {
    switch (reason) {
        case LoginReason::Prompt:
            return "prompt";
        case LoginReason::ReportsBusy:
            return "busy";
        case LoginReason::AskedAgain:
            return "asked-again";
        case LoginReason::ClosedAfterPassword:
            return "closed-after-password";
        case LoginReason::NotConnected:
            return "not-connected";
        case LoginReason::Silent:
            return "silent";
        case LoginReason::OnlyNegotiation:
            return "only-negotiation";
        case LoginReason::TextWithoutPrompt:
            return "text-without-prompt";
        case LoginReason::ClosedBeforePassword:
            return "closed-before-password";
        case LoginReason::NoLoggedInPrompt:
            return "no-logged-in-prompt";
        case LoginReason::TalkedTooLong:
            return "talked-too-long";
        case LoginReason::PromptsWithoutEnd:
            return "prompts-without-end";
    }
    return "?";
}

}  // namespace

void AttemptProgress::LoginConcluded(const LoginAttemptReport& report) {
    if (report.conclusion.outcome == LoginOutcome::LoggedIn)
        return;  // the logged-in step says so
    std::string line = report.address + " " + DescribeLoginReason(report.conclusion.reason);
    QJsonObject fields{{"attempt", report.attempt},
                       {"address", QString::fromStdString(report.address)},
                       {"reason", ReasonCode(report.conclusion.reason)}};
    if (report.conclusion.reason == LoginReason::TextWithoutPrompt) {
        const std::string text = GbkToUtf8(report.lastText);  // escaped where it is printed
        line += ": " + text;
        fields["text"] = QString::fromStdString(text);
    }
    m_progress.Step("attempt", line, fields);
}

DeviceDialogueRecord::DeviceDialogueRecord(Progress& progress, const std::string& transcriptPath)
    : m_attempts(progress), m_attemptsRegistration(m_attempts) {
    if (transcriptPath.empty())
        return;
    const int fd = OpenTranscriptForWriting(transcriptPath);
    m_file = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (!m_file) {
        if (fd >= 0)
            close(fd);
        progress.Step("transcript", "cannot write the transcript " + transcriptPath,
                      {{"path", QString::fromStdString(transcriptPath)}, {"written", false}});
        return;
    }
    m_transcript = std::make_unique<DialogueTranscript>([this](const std::string& line) {
        std::fprintf(m_file, "%s\n", line.c_str());
        std::fflush(m_file);
    });
    m_transcriptRegistration = std::make_unique<ScopedChannelObserver>(*m_transcript);
}

DeviceDialogueRecord::~DeviceDialogueRecord() {
    m_transcriptRegistration.reset();
    m_transcript.reset();  // writes what it held
    if (m_file)
        std::fclose(m_file);
}

std::string BatchTranscriptPath(const std::string& logPath, int row, const std::string& mac) {
    if (logPath.empty())
        return {};
    std::string stem = logPath;
    if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".csv") == 0)
        stem.resize(stem.size() - 4);
    std::string device = mac.empty() ? "unknown" : mac;
    std::replace(device.begin(), device.end(), ':', '-');
    return stem + "-row" + std::to_string(row) + "-" + device + ".txt";
}
