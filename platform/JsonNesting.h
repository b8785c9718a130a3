// How deeply the brackets of a JSON text nest, found from its bytes alone,
// before any parser builds a value. Copying, comparing or writing out a
// parsed value recurses once a level, so a reply or file nested deep enough
// would end the thread's stack long after it was read; every reader of JSON
// from outside refuses text nested deeper than kMaxJsonNesting instead. Header only and stateless: the
// simulated peers share it, as they share ByteOrder.h.
#pragma once

#include <cstddef>
#include <string_view>

namespace wire {

// Far above anything the servers, devices or our own files nest (a handful
// of levels), far below what a thread's stack can copy.
inline constexpr size_t kMaxJsonNesting = 256;

// Whether no bracket of the text opens more than `bound` levels deep. The
// top value's bracket is level 1; brackets inside strings do not count; the
// count stops at the first bracket past the bound. For text a JSON parser
// accepts the count is exact; for other text it is never less than what the
// parser reaches before it stops (up to there the text is JSON and both read
// it alike), so a parse after a passing check builds nothing deeper.
constexpr bool jsonNestingWithin(std::string_view text, size_t bound = kMaxJsonNesting)
{
    size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > bound)
                return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

} // namespace wire
