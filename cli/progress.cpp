/*
 * Reports a run in two forms: lines for people and, when JSON is on, one object per line for
 * scripts. Step, Result and Notice (which Message goes through) send each event to Human, which
 * filters by weight and verbosity, and then to Machine, which looks only at whether JSON is on.
 * They also note the time in m_lastStepAt, which Received does not touch. Both outputs escape
 * control characters in their text and flush after each line.
 */
#include "cli/progress.h"

#include <QJsonDocument>

#include "base/string_table.h"
#include "base/text_escape.h"

Progress::Progress(bool json, Verbosity verbosity, FILE* human, FILE* machine)
    : m_json(json), m_verbosity(verbosity), m_human(human), m_machine(machine) {}

void Progress::Human(const std::string& step, const std::string& line, Weight weight,
                     JournalPriority priority, bool result) {
    // Quiet lets only results through, Verbose lets everything through, and a Detail line needs
    // Verbose.
    const bool shown = weight == Weight::Result ||
                       (weight == Weight::Step && m_verbosity != Verbosity::Quiet) ||
                       m_verbosity == Verbosity::Verbose;
    if (!shown)
        return;
    const std::string text = EscapeControls(line);
    // With JSON on, m_machine carries objects only, so the readable result goes to the stream for
    // people instead.
    const bool toMachine = result && !m_json;
    // A relay takes the place of the stream. Only a plain result is written as well, and only when
    // m_resultsBesideRelay asks for it.
    if (m_relay) {
        m_relay(step, text, weight);
        if (!toMachine || !m_resultsBesideRelay)
            return;
    }
    FILE* const stream = toMachine ? m_machine : m_human;
    // Standard output stays a script's; a line for people on standard error says its priority
    // to the journal.
    const char* journal = stream == stderr ? StderrPrefix(priority) : "";
    // One write per line: the processes of a batch on ports share the terminal.
    const std::string whole = journal + std::string("tarnvex-mini-cli: ") +
                              (m_port.empty() ? "" : "[" + m_port + "] ") + text + "\n";
    std::fwrite(whole.data(), 1, whole.size(), stream);
    std::fflush(stream);
}

void Progress::Machine(const std::string& step, QJsonObject fields) {
    if (!m_json)
        return;
    QJsonObject object;
    object["step"] = QString::fromStdString(step);
    if (m_row > 0)
        object["row"] = m_row;
    if (!m_port.empty())
        object["port_name"] = QString::fromStdString(m_port);
    // The monotonic clock, the same in every process of a batch: scripts time the steps by it.
    object["t_ms"] = static_cast<qint64>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::steady_clock::now().time_since_epoch())
                                             .count());
    // The caller's fields go in last, so one named like a common field replaces it: a port_name
    // given here wins over m_port.
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (it.value().isString())
            object[it.key()] =
                QString::fromStdString(EscapeControls(it.value().toString().toStdString()));
        else
            object[it.key()] = it.value();
    }
    const QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), m_machine);
    std::fflush(m_machine);
}

void Progress::Step(const std::string& step, const std::string& line, QJsonObject fields,
                    Weight weight) {
    Human(step, line, weight, StepPriority(step, weight == Weight::Detail));
    Machine(step, std::move(fields));
    m_lastStepAt = std::chrono::steady_clock::now();
}

void Progress::Result(const std::string& line, QJsonObject fields) {
    // The priority is read from fields here, before they are moved into Machine below.
    Human("result", line, Weight::Result, ResultPriority(fields["result"].toString().toStdString()),
          true);
    Machine("result", std::move(fields));
    m_lastStepAt = std::chrono::steady_clock::now();
}

// An id of 0 or less means there is no table text: the line is then the English alone, and the
// object has no message number.
void Progress::Message(int id, const std::string& english, const std::string& step,
                       QJsonObject fields, Weight weight, std::optional<JournalPriority> priority) {
    if (id > 0)
        fields["message"] = id;
    Notice(id > 0 ? LoadResString(id).trimmed().toStdString() : std::string(), english, step,
           std::move(fields), weight, priority);
}

// With text and a different English, people see the text and then the English indented by two
// spaces. If the two are equal there is one line, and without text the English stands alone, not
// indented. The object always carries the English.
void Progress::Notice(const std::string& text, const std::string& english, const std::string& step,
                      QJsonObject fields, Weight weight, std::optional<JournalPriority> priority) {
    const JournalPriority journal = priority.value_or(StepPriority(step, weight == Weight::Detail));
    if (!text.empty())
        Human(step, text, weight, journal);
    if (english != text)
        Human(step, text.empty() ? english : "  " + english, weight, journal);
    fields["english"] = QString::fromStdString(english);
    if (!text.empty())
        fields["text"] = QString::fromStdString(text);
    Machine(step, std::move(fields));
    m_lastStepAt = std::chrono::steady_clock::now();
}

void Progress::Received(std::string_view utf8) {
    if (!Verbose() && !m_json)
        return;
    // One line per line of the text; a CR LF, a lone CR or a lone LF ends one.
    while (!utf8.empty()) {
        // "a\r\nb\n" gives "a" and "b", with no empty line after the last ending; "a\n\nb" keeps
        // the empty line in the middle.
        const size_t end = utf8.find_first_of("\r\n");
        const std::string_view line = utf8.substr(0, end);
        if (Verbose())
            Human("received", "< " + std::string(line), Weight::Detail, JournalPriority::Debug);
        if (m_json && Verbose())
            Machine("received", {{"text", QString::fromStdString(std::string(line))}});
        // The last piece had no line ending, and it has been reported already.
        if (end == std::string_view::npos)
            break;
        // CR LF is skipped as a pair; otherwise its LF would show up as an extra empty line.
        utf8.remove_prefix(end + (utf8.compare(end, 2, "\r\n") == 0 ? 2 : 1));
    }
}
