// The cloud service screen's place in the program: the device list's
// cloud-service button presents it, and it opens the cloud shop and the
// cloud recording search, screens of other rooms that only the shell sees.
#include "app/shell/MainTabViewController.h"

#include "app/account/CloudServiceViewController.h"
#include "app/devices/ServerListViewController.h"
#include "app/playback/CloudFileSearchViewController.h"
#include "app/widgets/DatePickerView.h"
#include "app/screenkit/Presenter.h"

void MainTabViewController::installCloudServiceScreens()
{
    ServerListViewController::setCloudServiceScreen(
        [](const std::shared_ptr<WQDevice> &device, const std::vector<CLDService> &services) -> QWidget * {
            CloudServiceViewController *screen = CloudServiceViewController::cloudServiceViewControllerWithDevice(device, services);
            Presenter::present(screen, true);
            return screen;
        });
    CloudServiceViewController::setSearchOpener([](CloudServiceViewController *, const std::shared_ptr<WQDevice> &device,
                                                    const CLDService &service) {
        Presenter::present(CloudFileSearchViewController::cloudFileSearchViewControllerWithDevice(device, service), true);
    });
}
