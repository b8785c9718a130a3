// The cloud recording search form of one camera: the record-type box, the
// day, start-time and end-time rows and the search button. At load the
// search asks for type 0 (all), today, 00:00:00 to 23:59:59. Each row opens
// the date picker on a dimming layer; confirming takes the picked value
// (only the day of the day row's, only the clock time of the time rows'
// reach the server) and cancelling changes nothing. No check is made: an
// end before the start is sent as it stands.
//
// The search runs the cloud recording list exchange on a worker of its own
// while the progress overlay covers the form: recordings found present the
// list (CloudFileViewController) over this screen; none found show
// "cloudFileSearchViewControllerHudFileNotExist" at once, any failure
// "cloudFileSearchViewControllerHudNetworkError" 0.5 s later on the
// replaceable clock, each for 1 s. The form keeps its values throughout;
// coming back from the list returns to it.
//
// The cloud service screen makes it for its device and service and
// presents it. Main thread only, apart from the worker, which touches no
// widget.
#pragma once

#include "app/cloud/CLDService.h"

#include "WQSDK/connect/WQDevice.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class DateButton;
class DatePickerView;
class RecordTypeView;
class UIButton;
class UILabel;

class CloudFileSearchViewController : public QWidget {
    Q_OBJECT

public:
    static constexpr int kRowHeight = 50;

    // Made without a parent: the caller presents it, and it goes when it is
    // dismissed.
    static CloudFileSearchViewController *cloudFileSearchViewControllerWithDevice(
        const std::shared_ptr<WQDevice> &device, const CLDService &service);

    void backItemPressed();
    void dateButtonPressed();
    void beginTimeButtonPressed();
    void endTimeButtonPressed();
    void searchButtonPressed();

    const std::shared_ptr<WQDevice> &device() const { return device_; }
    const CLDService &service() const { return service_; }
    unsigned type() const { return type_; }
    QDateTime date() const { return date_; }
    QDateTime beginTime() const { return beginTime_; }
    QDateTime endTime() const { return endTime_; }
    // A search is running (the form takes no clicks).
    bool isSearching() const { return searching_; }

    UIButton *backItem() const { return back_; }
    RecordTypeView *recordTypeView() const { return recordTypeView_; }
    DateButton *dateButton() const { return dateButton_; }
    DateButton *beginTimeButton() const { return beginTimeButton_; }
    DateButton *endTimeButton() const { return endTimeButton_; }
    UIButton *searchButton() const { return searchButton_; }
    QWidget *backgroundView() const { return backgroundView_; }
    // The picker on the dimming layer while one is open.
    DatePickerView *picker() const { return picker_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    CloudFileSearchViewController(std::shared_ptr<WQDevice> device, CLDService service);
    void layoutRows();
    // Opens the picker of a row; confirm hands the picked value to `taken`.
    void openPicker(const char *titleKey, unsigned pickerType, const QDateTime &shown,
        std::function<void(const QDateTime &)> taken);
    void searchEnded();

    const std::shared_ptr<WQDevice> device_;
    const CLDService service_;
    unsigned type_ = 0; // nothing changes it: every search asks for all types
    QDateTime date_;
    QDateTime beginTime_;
    QDateTime endTime_;
    bool searching_ = false;

    QWidget *navigationBar_ = nullptr; // owned (children)
    UILabel *title_ = nullptr;
    UIButton *back_ = nullptr;
    RecordTypeView *recordTypeView_ = nullptr;
    DateButton *dateButton_ = nullptr;
    DateButton *beginTimeButton_ = nullptr;
    DateButton *endTimeButton_ = nullptr;
    UIButton *searchButton_ = nullptr;
    QWidget *backgroundView_ = nullptr; // hidden until a picker opens
    QPointer<DatePickerView> picker_;
};
