// The bound on how deep outside JSON may nest: counted from the bytes as a
// JSON parser reads them (brackets in strings do not count), refused past
// the bound however deep, before a value is built.
#include "platform/JsonNesting.h"
#include "platform/OutsideJson.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// `levels` lists in lists, around `inner`.
std::string lists(size_t levels, const std::string &inner = "")
{
    return std::string(levels, '[') + inner + std::string(levels, ']');
}

// `levels` objects in objects, each with its one member "k".
std::string objects(size_t levels)
{
    std::string text;
    for (size_t i = 0; i < levels; ++i)
        text += "{\"k\":";
    return text + "0" + std::string(levels, '}');
}

// How deep a text nests as nlohmann's own parser counts it, for text it reads.
size_t parsedDepth(const std::string &text)
{
    size_t deepest = 0;
    (void)nlohmann::json::parse(text, [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json &) {
        if (event == nlohmann::json::parse_event_t::object_start || event == nlohmann::json::parse_event_t::array_start)
            deepest = std::max(deepest, size_t(depth) + 1);
        return true;
    });
    return deepest;
}

} // namespace

TEST(OutsideJson, TextNestedPastTheBoundIsRefusedAndTheRestIsRead)
{
    constexpr size_t kBound = wire::kMaxJsonNesting;
    std::string sideBySide; // many values at the bound in one list
    for (int i = 0; i < 100; ++i)
        sideBySide += (i ? "," : "") + lists(kBound - 1);
    const struct {
        const char *what;
        std::string text;
        bool within; // no deeper than the bound
        bool read;
        size_t depth; // how deep the parser finds JSON text; 0: not checked
    } rows[] = {
        { "lists at the bound", lists(kBound), true, true, kBound },
        { "lists past the bound", lists(kBound + 1), false, false, 0 },
        { "objects at the bound", objects(kBound), true, true, kBound },
        { "objects past the bound", objects(kBound + 1), false, false, 0 },
        { "lists and objects mixed", "[{\"a\":" + lists(kBound - 2) + "}]", true, true, kBound },
        { "mixed, past the bound", "[{\"a\":" + lists(kBound - 1) + "}]", false, false, 0 },
        { "a hundred thousand levels", lists(100000), false, false, 0 },
        { "a hundred thousand levels, never closed", std::string(100000, '{'), false, false, 0 },
        { "many values at the bound side by side", "[" + sideBySide + "]", true, true, kBound },
        { "brackets in a string", lists(kBound, "\"" + std::string(300, '[') + "\""), true, true, kBound },
        { "brackets after an escaped quote", lists(kBound - 1, "\"\\\"" + std::string(300, '{') + "\""), true, true,
            kBound - 1 },
        { "lists after an escaped backslash", lists(kBound, "\"\\\\\",[]"), false, false, 0 },
        { "a scalar", "\"text\"", true, true, 0 },
        { "no JSON", "{\"a\":", true, false, 0 },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(wire::jsonNestingWithin(row.text), row.within);
        EXPECT_EQ(!platform::parseOutsideJson(row.text).is_discarded(), row.read);
        if (row.depth != 0) {
            EXPECT_EQ(parsedDepth(row.text), row.depth);
            EXPECT_TRUE(wire::jsonNestingWithin(row.text, row.depth));
            EXPECT_FALSE(wire::jsonNestingWithin(row.text, row.depth - 1));
        }
    }
}
