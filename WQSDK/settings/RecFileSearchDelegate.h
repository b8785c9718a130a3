// The receiver of a device recording search: the recording-search screen.
// Called on the main thread, once per non-empty batch, in arrival order; the
// search keeps the receiver alive (shared_ptr) until each call has run.
#pragma once

#include "WQSDK/settings/RecFileInfo.h"

#include <cstdint>
#include <memory>
#include <vector>

using RecFileList = std::vector<std::shared_ptr<RecFileInfo>>;

class RecFileSearchDelegate {
public:
    virtual ~RecFileSearchDelegate() = default;

    // total: records delivered so far in this search, this batch included;
    // size: records in list. The list belongs to this call.
    virtual void onReceiveFile(int32_t total, int32_t size, const RecFileList &list) = 0;
};
