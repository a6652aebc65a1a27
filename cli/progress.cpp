#include "cli/progress.h"

#include <QJsonDocument>
#include <algorithm>
#include <chrono>

#include "cli/cli_messages.h"
#include "res/string_table.h"

namespace {

constexpr const char* kMask = "********";

QString Trimmed(const QString& text) {
    return text.trimmed();
}

}  // namespace

Progress::Progress(bool json, FILE* human, FILE* machine)
    : m_json(json), m_human(human), m_machine(machine) {}

void Progress::AddSecret(const std::string& secret) {
    if (!secret.empty())
        m_secrets.push_back(secret);
    // Longest first, so that a secret inside another is not left half shown.
    std::sort(m_secrets.begin(), m_secrets.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

std::string Progress::Redact(std::string text) const {
    for (const std::string& secret : m_secrets) {
        for (size_t at = text.find(secret); at != std::string::npos;
             at = text.find(secret, at + std::char_traits<char>::length(kMask)))
            text.replace(at, secret.size(), kMask);
    }
    return text;
}

void Progress::Step(const std::string& step, const std::string& line, QJsonObject fields) {
    std::fprintf(m_human, "tarnvex-mini-cli: %s\n", Redact(line).c_str());
    std::fflush(m_human);
    if (!m_json)
        return;
    QJsonObject object;
    object["step"] = QString::fromStdString(step);
    if (m_row > 0)
        object["row"] = m_row;
    // The monotonic clock, the same in every process of a batch: scripts time the steps by it.
    object["t_ms"] = static_cast<qint64>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::steady_clock::now().time_since_epoch())
                                             .count());
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (it.value().isString())
            object[it.key()] = QString::fromStdString(Redact(it.value().toString().toStdString()));
        else
            object[it.key()] = it.value();
    }
    const QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Compact);
    std::fprintf(m_machine, "%s\n", text.constData());
    std::fflush(m_machine);
}

void Progress::Message(int id, const std::string& english, const std::string& step) {
    const std::string text = id > 0 ? Trimmed(LoadResString(id)).toStdString() : std::string();
    std::string line = text.empty() ? english : text + "\n  " + english;
    QJsonObject fields{{"message", id}, {"english", QString::fromStdString(english)}};
    if (!text.empty())
        fields["text"] = QString::fromStdString(text);
    Step(step, line, fields);
}

std::string Printable(const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}
