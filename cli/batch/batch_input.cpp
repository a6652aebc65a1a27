#include "cli/batch/batch_input.h"

#include "base/small_file.h"
#include "base/string_table.h"
#include "cli/cli_messages.h"
#include "cli/password_source.h"

namespace {

// A batch file is a list of accounts, not a data set.
constexpr size_t kMaxBatchBytes = 4 * 1024 * 1024;

}  // namespace

std::string RefusalEnglish(const std::string& where, InputField field, const std::string& what,
                           int message, const std::string& value) {
    std::string english = where;
    if (field != InputField::None) {
        english += FieldName(field);
        if (!value.empty())
            english += " \"" + value + "\"";
        if (!what.empty())
            english += " ";
    }
    english += what;
    const std::string page = EnglishMessage(message);
    if (!page.empty())
        english += (english.empty() || english == where ? "" : ": ") + page;
    return english;
}

std::optional<std::string> ReadBatchText(const std::string& path, std::string* error,
                                         std::string* warning) {
    SmallFile file = ReadSmallFile(path, kMaxBatchBytes);
    if (!file.content) {
        *error = file.tooLarge
                     ? "the batch file " + path + " is larger than " + SizeWords(kMaxBatchBytes)
                     : "cannot read the batch file " + path + ": " + file.why;
        return std::nullopt;
    }
    *warning = ReadableByOthersWarning(file.mode, path, "the batch file, which holds passwords,");
    return std::move(file.content);
}

bool SayBatchProblems(const std::string& path, const BatchPlan& plan, const std::string& warning,
                      Progress& progress) {
    if (plan.holdsPasswords && !warning.empty())
        progress.Step("warning", "warning: " + warning, {}, Progress::Weight::Result);
    // Every problem of the file at once, in line order.
    for (const BatchProblem& p : plan.problems) {
        const std::string where = path + " line " + std::to_string(p.line) +
                                  (p.column > 0 ? ", field " + std::to_string(p.column) : "") +
                                  ": ";
        QJsonObject fields{
            {"file", QString::fromStdString(path)}, {"line", p.line}, {"column", p.column}};
        progress.Message(p.message, RefusalEnglish(where, p.field, p.what, p.message, ""),
                         "refused", fields, Progress::Weight::Result);
    }
    return plan.problems.empty();
}
