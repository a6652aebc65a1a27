/*
 * Puts a number of seconds into words in the caller's buffer through a small appender that drops
 * what does not fit, so nothing is allocated until DurationWords makes a string of the result.
 */
#include "cli/duration_words.h"

namespace {

// Appends to a fixed buffer, keeping room for the NUL.
struct Appender {
    char* out;
    size_t size;
    size_t length = 0;

    void Text(const char* text) {
        for (; *text; ++text)
            Char(*text);
    }
    void Number(long long value) {
        char digits[24];
        int n = 0;
        // Digits come out lowest first and are written in reverse below; the do loop makes 0 print
        // as "0".
        do {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value > 0);
        while (n > 0)
            Char(digits[--n]);
    }
    void Char(char c) {
        if (length + 1 < size)
            out[length++] = c;
    }
};

}  // namespace

size_t WriteDurationWords(long long seconds, char* out, size_t size) {
    if (size == 0)
        return 0;
    Appender a{out, size};
    if (seconds < 0)
        seconds = 0;
    if (seconds < 60) {
        a.Number(seconds);
        a.Text(" s");
    } else {
        a.Number(seconds / 60);
        a.Text(" min");
        // Whole minutes stand alone: 120 gives "2 min", 125 gives "2 min 5 s".
        if (seconds % 60 != 0) {
            a.Char(' ');
            a.Number(seconds % 60);
            a.Text(" s");
        }
    }
    out[a.length] = '\0';
    return a.length;
}

std::string DurationWords(long long seconds) {
    char text[48];
    return std::string(text, WriteDurationWords(seconds, text, sizeof text));
}
