// The named colours of the system's own views, all opaque. Any thread.
#pragma once

#include <QColor>

// Hands out fixed RGB colours through static functions that need no object, so widgets can share
// one palette. Each call builds a new QColor, so a caller may change its copy freely.
struct AppColor {
    AppColor() = delete;
    static QColor borderGrayColor() { return QColor(228, 228, 228); }
    static QColor MainViewbackGroundColor() { return QColor(239, 239, 239); }
    static QColor lowGrayColor() { return QColor(149, 149, 149); }
    static QColor deepBlueColor() { return QColor(0, 140, 206); }
    static QColor warmOrangeColor() { return QColor(224, 77, 62); }
    static QColor deepGrayColor() { return QColor(181, 181, 181); }
    static QColor darkBlackColor() { return QColor(74, 74, 74); }
    static QColor fontGrayColor() { return QColor(90, 90, 90); }
};
