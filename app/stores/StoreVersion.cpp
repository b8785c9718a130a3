// The shared schema version; see StoreVersion.h.
#include "app/stores/StoreVersion.h"

#include "platform/UserDefaults.h"

namespace StoreVersion {

namespace {
// Keeps one integer under this key in the standard user defaults; with another key name an
// existing installation would read as version 0.
const char *const kKey = "dbVer";
}

int read()
{
    return static_cast<int>(platform::UserDefaults::standard().integerForKey(kKey));
}

void write(int version)
{
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    defaults.setInteger(kKey, version);
    defaults.sync();
}

} // namespace StoreVersion
