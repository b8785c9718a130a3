// Fuzzes the client's settings file (--settings, or settings.json in the
// configuration folder): the JSON object, every key's type and range, the
// host lists and the eleven zone hosts, read from a file as at start-up. An
// accepted file is applied; the defaults are put back for the next input.
#include "FuzzSupport.h"

#include "app/settings/ClientSettings.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsupport::privateHome();
    fuzzsupport::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const SdkSettings sdkDefaults = SdkSettings::current();
    static const ShellConfig shellDefaults = ShellConfig::current();
    static const std::string path = fuzzsupport::privateHome() + "/settings.json";
    fuzzsupport::writeFile(path, data, size);
    std::string error;
    ClientSettings::loadFile(path, &error);
    SdkSettings::set(sdkDefaults);
    ShellConfig::set(shellDefaults);
    return 0;
}
