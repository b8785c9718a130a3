// Every text of a screen drawn whole, at its own size and uncovered: the
// check the screens' picture tests make in each language beside their
// pictures.
//
// It walks the visible widgets under the screen and reports each text that
//   - ends in an ellipsis it was not given (the kit's labels say so
//     themselves; a plain label or a field's placeholder wider or taller
//     than its box is cut the same way),
//   - is drawn smaller than the size its screen set for it (a label that
//     shrank to fit), unless the screen's rules allow that label a smaller
//     size,
//   - runs past the edge of a view that holds it (a row wider than its
//     list's visible width: the end of the text is clipped), or
//   - lies under a picture or another text drawn above it, or
//   - is drawn at another size than the texts of its kind the screen names
//     together (the tool buttons' titles of a bar, the names of a list).
// The kit's labels and image views publish what they draw as properties
// ("wqTextElided", "wqPixelSize", "wqDrawnPixelSize", "wqTextRect",
// "wqImageRect", "wqImage"), so this needs none of the client's classes.
// Main thread only.
#pragma once

#include <string>
#include <vector>

class QWidget;

namespace wqtest {

struct TextRules {
    // A label (by object name, or by its text) that may shrink, and the
    // smallest pixel size it may take.
    struct MayShrink {
        std::string label;
        int smallest;
    };
    std::vector<MayShrink> mayShrink;
    // Labels (by object name or text) left out altogether, each with the
    // reason in the test.
    std::vector<std::string> skip;
    // Views (by object name) open over the screen, as a picker's list is,
    // that may lie over part of the texts below them.
    std::vector<std::string> mayLieOver;
    // Texts of one kind on the screen, drawn at one size: the labels by
    // object name, by the name of the view they title (a button) or by
    // their text; at `pixels`
    // when that is not 0, else at the size of the first. Each one named
    // must be on the screen.
    struct OneSize {
        std::string kind;
        std::vector<std::string> labels;
        int pixels = 0;
    };
    std::vector<OneSize> oneSize = {};
};

// One line per fault, naming the text and what is wrong with it.
std::vector<std::string> textFaults(const QWidget *screen, const TextRules &rules = {});

// Saves the screen's picture (as saveWidgetPicture) and expects no text
// faults in it; returns the path written.
std::string saveScreenPicture(QWidget *screen, const std::string &name, const TextRules &rules = {});

} // namespace wqtest
