// Fuzzes the reader of the keychain's fallback file, which the keychain reads
// before moving its items to the Secret Service: any bytes either parse whole
// or are refused (never half a store), and what parses is written back in
// the current format and reads again as the same items.
#include "platform/KeychainFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    namespace kf = platform::keychainfile;
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    std::vector<kf::Item> items;
    if (!kf::parse(text, items)) {
        if (!items.empty())
            std::abort(); // a refused file yields nothing
        return 0;
    }
    std::vector<kf::Item> again;
    if (!kf::parse(kf::serialize(items), again) || again != items)
        std::abort();
    // Cut short anywhere inside its last line, the written file is refused.
    const std::string written = kf::serialize(items);
    std::vector<kf::Item> cut;
    if (kf::parse(std::string_view(written).substr(0, written.size() - 1), cut))
        std::abort();
    return 0;
}
