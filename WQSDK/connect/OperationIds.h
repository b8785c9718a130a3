// Operation ids of the SDK's blocking services. Each service class keeps its
// own counters (one per group of operations); an entry takes the incremented
// value as its operation id, and every wait loop goes on only while the
// counter still holds it. A newer operation of the group, or the class's
// cancelConfig, increments the counter and so ends the older waits at their
// next check. Counters only grow; equality is the only comparison.
// Atomic: entries, waits and cancels run on different threads.
#pragma once

#include <atomic>
#include <cstdint>

class OperationCounter {
public:
    // A new operation id; every older id of this counter stops being current.
    uint32_t begin() { return value_.fetch_add(1, std::memory_order_acq_rel) + 1; }
    // Ends every running operation of this counter without starting one.
    void cancel() { value_.fetch_add(1, std::memory_order_acq_rel); }
    bool isCurrent(uint32_t opID) const { return value_.load(std::memory_order_acquire) == opID; }
    uint32_t value() const { return value_.load(std::memory_order_acquire); }

private:
    std::atomic<uint32_t> value_ { 0 };
};

// The counters of every blocking service class, by class and group.
struct OperationIds {
    static inline OperationCounter loginHelper; // LoginHelper: the logins
    static inline OperationCounter recordFileHelper; // RecordFileHelper: record login, recording search
    static inline OperationCounter networkSettings; // NetworkSetting: network and Wi-Fi settings
    static inline OperationCounter networkWifiList; // NetworkSetting: visible Wi-Fi list
    static inline OperationCounter networkIP; // NetworkSetting: IP settings
    static inline OperationCounter versionUpdate; // DeviceVersionSetting: update information and start
    static inline OperationCounter versionInfo; // DeviceVersionSetting: version information
    static inline OperationCounter alarmConfig; // AlarmConfigSetting
    static inline OperationCounter recordSetting; // RecordSetting
    static inline OperationCounter accountInfoSetting; // AccountInfoSetting
    static inline OperationCounter dateTimeSetting; // DateTimeSetting
};
