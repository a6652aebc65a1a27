/*
 * Checks that control characters and broken UTF-8 become visible escapes while other text passes
 * unchanged, and that a long text can be cut to its escaped end.
 */
#include "base/text_escape.h"

#include <gtest/gtest.h>

#include <string>

TEST(TextEscape, EveryControlCharacterShowsAsAnEscape) {
    struct Case {
        std::string in, out;
    };
    for (const Case& c : {
             Case{"plain 文字 text", "plain 文字 text"},
             Case{"\x1b]0;T\x07", "\\x1b]0;T\\x07"},
             Case{"\x1b]52;c;aGk=\x07", "\\x1b]52;c;aGk=\\x07"},
             Case{"a\r\nb\tc\x7f", "a\\r\\nb\\tc\\x7f"},
             Case{"\xc2\x9b"
                  "31m",
                  "\\xc2\\x9b31m"},           // C1 CSI as UTF-8
             Case{"\xc2\xa0", "\xc2\xa0"},    // no-break space is text
             Case{"\x9b\xff", "\\x9b\\xff"},  // bytes that are not UTF-8
             Case{"\xe4\xb8", "\\xe4\\xb8"},  // a character cut short
             Case{"back\\slash", "back\\slash"},
         }) {
        EXPECT_EQ(EscapeControls(c.in), c.out) << c.out;
    }
    // A text within the limit comes back without the dots.
    EXPECT_EQ(EscapedTail("short", 80), "short");
    const std::string longText = std::string(1 << 20, 'x') + "\x1b[2J" + "用";
    const std::string tail = EscapedTail(longText, 80);
    EXPECT_EQ(tail.substr(0, 3), "...");
    // Three dots, then up to 80 bytes that may each grow to four characters, as "\x1b" does: 323
    // at most.
    EXPECT_LE(tail.size(), 3 + 80 * 4u);
    EXPECT_EQ(tail.substr(tail.size() - 10), "\\x1b[2J用");
    // The cut never splits a character.
    EXPECT_EQ(EscapedTail("用用用", 4), "...用");
}
