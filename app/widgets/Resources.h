// The pictures and string tables built into the program (resources/ through
// the Qt resource system). The program is a static library, so its resources
// are registered by hand once before first use. Any thread.
#pragma once

namespace Resources {

void ensureLoaded();

} // namespace Resources
