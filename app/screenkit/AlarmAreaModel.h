// A camera's alarm-area grid: rows x columns cells in row-major order, "1"
// for a cell in the alarm area and "0" for one outside it. One model passes
// between the configuration screen's alarm panel (which stores it on each
// reading and sends its cells on save) and the alarm-area editor (which edits
// a copy and hands the cells back on save) through the application
// delegate's AlarmAreaOptions under "area" (AppDelegate::storeAlarmArea).
// Main thread only.
#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

struct AlarmAreaModel {
    int32_t row = 0; // grid rows
    int32_t column = 0; // grid columns
    QStringList alarmArray; // one entry per cell, row-major: "1" marked, "0" not

    // The key of the model in AlarmAreaOptions.
    static constexpr const char *kOptionKey = "area";
};

Q_DECLARE_METATYPE(std::shared_ptr<AlarmAreaModel>)
