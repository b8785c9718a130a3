// How the device entry screens hand an edited entry to their owner, who
// stores it: the device modify panel calls SaveWQDevice, the record edit
// screen SaveServerInfo (its owner, the configuration screen, also takes its
// cancel). Both pass the same values.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>

struct WQDevice;

// The values of one save, in the order the screens hand them over.
struct SavedDeviceEntry {
    int32_t kind = 101; // what the screens pass first; always 101
    int32_t ID = -1; // row id of the entry in its store
    QString Name;
    int32_t DevID = 0;
    QString Server;
    int32_t Port = 0;
    QString Username;
    QString Password;
    int32_t index = 0; // the entry's position in the owner's list
    int32_t flag = 0; // the screen's mode
};

class SaveWQDeviceDelegate {
public:
    virtual ~SaveWQDeviceDelegate() = default;
    // Stores the entry; true when it was stored.
    virtual bool SaveWQDevice(const SavedDeviceEntry &entry) = 0;
    virtual bool SaveCancel() = 0;
    virtual void ModifyWQDevice(const std::shared_ptr<WQDevice> &device) = 0;
};

class SaveServerInfoDelegate {
public:
    virtual ~SaveServerInfoDelegate() = default;
    virtual bool SaveServerInfo(const SavedDeviceEntry &entry) = 0;
    virtual bool SaveCancel() = 0;
};
