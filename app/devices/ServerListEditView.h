// The device list's edit list, as the list screen keeps it.
#pragma once

#include "app/widgets/ScreenParts.h"

#include <vector>

class DeviceDeleteTableViewCell;
class QScrollArea;
class QVBoxLayout;
class QWidget;
class UIButton;

// The edit list: a title bar with the back button, the table of
// DeviceDeleteTableViewCell rows, and a tool bar with the select-all and
// clear-all buttons (one of them shown) and the delete button.
struct ServerListEditView {
    QWidget *view = nullptr;
    TitleBar title {};
    UIButton *btnDeviceEditBack = nullptr;
    QScrollArea *table = nullptr;
    QWidget *content = nullptr;
    QVBoxLayout *rowsLayout = nullptr;
    std::vector<DeviceDeleteTableViewCell *> rows;
    QWidget *toolBar = nullptr;
    UIButton *btnDMSelectAll = nullptr;
    UIButton *btnDMInverse = nullptr;
    UIButton *btnDeleteSelect = nullptr;
};
