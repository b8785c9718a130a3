// Registration of the built-in resources; see Resources.h.
#include "app/widgets/Resources.h"

#include <QtGlobal>

#include <mutex>

// Q_INIT_RESOURCE names a function in the global namespace.
static void registerResources()
{
    Q_INIT_RESOURCE(resources);
    Q_INIT_RESOURCE(sounds);
}

namespace Resources {

void ensureLoaded()
{
    static std::once_flag once;
    std::call_once(once, registerResources);
}

} // namespace Resources
