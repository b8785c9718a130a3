// The device picker that the playback tab and the configuration screen
// share: where its devices come from (the account's list when a user is
// logged in, else the local store), the picked position kept inside the
// list, the title a device shows (its name, else its ID), and the rows
// (PlayBackDeviceTableViewCell) laid out one under another in the picker's
// scroll content. A tap on a row goes to the screen, which picks. Owned by
// the screen; main thread only.
#pragma once

#include "WQSDK/connect/WQDevice.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class DataBaseManager;
class PlayBackDeviceTableViewCell;
class QWidget;

namespace devicepicker {

using Devices = std::vector<std::shared_ptr<WQDevice>>;

// The devices to pick among: the account's cloud list when logged in, else
// the local store's (newest first; none without one); empty when neither
// can be read.
Devices loadDevices(bool loggedIn, DataBaseManager *local);
// The position within a list of count devices: one outside it (a device
// removed meanwhile, a stale position) is the first.
int clampPosition(int position, size_t count);
// What the picker shows for the device: its name, else its ID.
QString title(const WQDevice &device);

} // namespace devicepicker

class DevicePickerRows {
public:
    // content is the picker's scroll content; rows are made in it as needed
    // and named rowName (tests find them by it).
    DevicePickerRows(QWidget *content, QString rowName, std::function<void(int row)> onTap);

    // One row per device, the picked one checked (its isSelect set too),
    // each rowHeight points high and width wide; the content takes their
    // size.
    void reload(const devicepicker::Devices &devices, int picked, double width, double rowHeight);

    const std::vector<PlayBackDeviceTableViewCell *> &rows() const { return rows_; }

private:
    QWidget *content_; // not owned (the screen's)
    QString rowName_;
    std::function<void(int row)> onTap_;
    std::vector<PlayBackDeviceTableViewCell *> rows_; // children of content_
};
