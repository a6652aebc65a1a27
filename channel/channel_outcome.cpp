#include "channel/channel_outcome.h"

#include <iterator>
#include <string_view>

namespace {

static_assert(std::size(outcome_detail::kReports) ==
                  static_cast<size_t>(ChannelOutcome::NoCommandLine) + 1,
              "a report for every outcome");

ChannelOutcome OutcomeOfLogin(LoginFailure failure) {
    switch (failure) {
        case LoginFailure::NoSocket:
            return ChannelOutcome::NoSocket;
        case LoginFailure::NoIad:
            return ChannelOutcome::NoIad;
        case LoginFailure::Busy:
            return ChannelOutcome::Busy;
        case LoginFailure::Refused:
            return ChannelOutcome::LoginRefused;
        case LoginFailure::None:
            break;
    }
    return ChannelOutcome::NoCommandLine;
}

}  // namespace

std::optional<ChannelOutcome> OutcomeOf(const ChannelOpening& opening) {
    switch (opening.result) {
        case ChannelOpenResult::Opened:
            return std::nullopt;
        case ChannelOpenResult::LoginFailed:
            return OutcomeOfLogin(opening.login);
        case ChannelOpenResult::SetupFailed:
            break;
    }
    return ChannelOutcome::NoConfigMode;
}

ChannelOutcome OutcomeOf(const SequenceResult& result) {
    switch (result.outcome) {
        case SequenceOutcome::Succeeded:
            return ChannelOutcome::Configured;
        case SequenceOutcome::Failed:
            return ChannelOutcome::NotTaken;
        case SequenceOutcome::NoChannel:
            break;
    }
    return result.login == LoginFailure::NoIad ? ChannelOutcome::GoneAtApply
                                               : OutcomeOfLogin(result.login);
}

Cause CauseOf(const SequenceResult& result) {
    if (result.outcome != SequenceOutcome::Failed)
        return CauseOf(OutcomeOf(result));
    switch (result.end) {
        case ExchangeEnd::Found:
        case ExchangeEnd::TooLarge:  // it talked, and never what was awaited
            return Cause::SaidNo;
        case ExchangeEnd::Silent:
        case ExchangeEnd::Ceiling:
            return Cause::NoReply;
        case ExchangeEnd::Closed:
            return Cause::HungUp;
        case ExchangeEnd::LinkLost:
            return Cause::LinkLost;
    }
    return Cause::SaidNo;
}

const char* CauseWord(Cause cause) {
    switch (cause) {
        case Cause::Configured:
            return "configured";
        case Cause::SaidNo:
            return "said-no";
        case Cause::NoReply:
            return "no-reply";
        case Cause::HungUp:
            return "hung-up";
        case Cause::LinkLost:
            return "link-lost";
        case Cause::NoIad:
            return "no-iad";
        case Cause::RefusedLogin:
            return "refused-login";
        case Cause::Busy:
            return "busy";
        case Cause::Interrupted:
            break;
    }
    return "interrupted";
}

bool RetryMends(Cause cause) {
    return cause == Cause::NoReply || cause == Cause::HungUp || cause == Cause::LinkLost ||
           cause == Cause::Busy;
}

std::string EnglishLine(ChannelOutcome outcome, const std::string& address) {
    std::string line = ReportOf(outcome).english;
    constexpr std::string_view kAddress = "{address}";
    if (const size_t at = line.find(kAddress); at != std::string::npos)
        line.replace(at, kAddress.size(), address);
    return line;
}

std::string OutcomeMessageEnglish(int message) {
    for (const OutcomeReport& report : outcome_detail::kReports) {
        if (message != 0 && report.message == message)
            return report.english;
    }
    return {};
}
