/*
 * Supplies a picker's devices and keeps its row widgets in step with them. The list from
 * loadDevices goes to reload, which reuses the rows already made and adds or deletes only at the
 * end. A tap reports just a row number, so the owner has to read it against the list it last
 * passed in.
 */
#include "app/screenkit/DevicePickerRows.h"

#include "app/cloud/CLDDatabaseManager.h"
#include "app/screenkit/PlayBackDeviceTableViewCell.h"
#include "app/stores/DataBaseManager.h"

#include <QRectF>

namespace devicepicker {

Devices loadDevices(bool loggedIn, DataBaseManager *local)
{
    if (loggedIn)
        return CLDDatabaseManager::defaultManager().deviceList();
    return local ? local->getAllLoginInfo().value_or(Devices {}) : Devices {};
}

int clampPosition(int position, size_t count)
{
    // With 3 devices, 2 stays 2 while 3 and -1 give 0. An empty list gives 0 too, so the count
    // still needs checking before indexing.
    return position < 0 || size_t(position) >= count ? 0 : position;
}

QString title(const WQDevice &device)
{
    const std::string name = device.strName.value_or(std::string());
    return name.empty() ? QString::number(device.NDevID()) : QString::fromStdString(name);
}

} // namespace devicepicker

DevicePickerRows::DevicePickerRows(QWidget *content, QString rowName, std::function<void(int row)> onTap)
    : content_(content)
    , rowName_(std::move(rowName))
    , onTap_(std::move(onTap))
{
}

void DevicePickerRows::reload(const devicepicker::Devices &devices, int picked, double width, double rowHeight)
{
    while (rows_.size() > devices.size()) {
        delete rows_.back();
        rows_.pop_back();
    }
    while (rows_.size() < devices.size()) {
        auto *cell = new PlayBackDeviceTableViewCell(content_);
        cell->setObjectName(rowName_);
        const int row = int(rows_.size());
        // The lambda keeps this, so the object must stay at its address while its cells can be
        // tapped.
        QObject::connect(cell, &PlayBackDeviceTableViewCell::tapped, content_, [this, row] {
            if (onTap_)
                onTap_(row);
        });
        rows_.push_back(cell);
    }
    for (size_t i = 0; i < devices.size(); ++i) {
        // Written into the shared device, so other holders see it; a picked value outside the list
        // clears every mark.
        devices[i]->isSelect = int(i) == picked;
        PlayBackDeviceTableViewCell *cell = rows_[i];
        cell->setProperty("tag", int(i));
        cell->setLoginInfo(*devices[i]);
        cell->initInterface(QRectF(0, double(i) * rowHeight, width, rowHeight));
        cell->show();
    }
    content_->resize(int(width), int(double(devices.size()) * rowHeight));
}
