// What an input rule says about a refused input: the string-table message to show and the
// template id of the control that gets the focus afterwards. Acceptance is no verdict.
#pragma once

struct InputVerdict {
    int message;
    int focusControl;

    bool operator==(const InputVerdict&) const = default;
};
