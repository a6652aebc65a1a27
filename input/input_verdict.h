// What an input rule says about a refused input: the string-table message to show and the
// field at fault, which a page gives the focus afterwards. Acceptance is no verdict.
#pragma once

struct InputVerdict {
    enum class Field { PppoeUser, PppoePassword, Address, Mask, Gateway };

    int message;
    Field field;

    bool operator==(const InputVerdict&) const = default;
};
