// Inside of the local device database, shared by its source files: the
// tables column by column in table order, and the run of one operation.
// Other readers of the file address columns by position, so the column order
// is part of the file format: new columns only ever go at the end.
#pragma once

#include "app/stores/DataBaseManager.h"
#include "app/stores/SqliteConnection.h"

#include "platform/Log.h"

#include <array>
#include <vector>

using sqlitestore::TableLayout;

namespace dblayout {

// Positions in device_info.
namespace devcol {
enum {
    id, mr_mode, add_type, dev_id, recv_msg, online_stat, online_checkt_ime, name, server, port, username,
    password, msg_count, last_fresh_time, last_get_time, face_data, is_alarm_on
};
}
// Positions in alarm_info.
namespace alarmcol {
enum {
    id, dev_id, msg_id, alarm_level, alarm_type, alarm_time, accure_time, alarm_content, image_data,
    has_position, imageIP
};
}
// Positions in ptzx_picture.
namespace ptzxcol {
enum { id, dev_id, ptzx_id, image_data };
}

inline const char *const kPrimaryKey = "integer primary key AUTOINCREMENT";

inline const TableLayout kDeviceInfo { "device_info",
    { { "id", kPrimaryKey }, { "mr_mode", "integer" }, { "add_type", "integer" }, { "dev_id", "integer" },
        { "recv_msg", "integer" }, { "online_stat", "integer" }, { "online_checkt_ime", "integer" },
        { "name", "text" }, { "server", "text" }, { "port", "integer" }, { "username", "text" },
        { "password", "text" }, { "msg_count", "integer" }, { "last_fresh_time", "integer" },
        { "last_get_time", "integer" }, { "face_data", "blob" }, { "is_alarm_on", "integer" } } };

inline const TableLayout kAlarmInfo { "alarm_info",
    { { "id", kPrimaryKey }, { "dev_id", "integer" }, { "msg_id", "integer" }, { "alarm_level", "integer" },
        { "alarm_type", "integer" }, { "alarm_time", "integer" }, { "accure_time", "text" },
        { "alarm_content", "text" }, { "image_data", "blob" }, { "has_position", "integer" },
        { "imageIP", "text" } } };

inline const TableLayout kPtzxPicture { "ptzx_picture",
    { { "id", kPrimaryKey }, { "dev_id", "integer" }, { "ptzx_id", "integer" }, { "image_data", "blob" } } };

// Made and dropped with the others; nothing reads or writes it.
inline const TableLayout kPreviewDevice { "preview_device",
    { { "id", kPrimaryKey }, { "dev_id", "integer" }, { "name", "text" }, { "name_en", "text" },
        { "server", "text" }, { "port", "integer" }, { "mrserver", "text" }, { "mrport", "integer" },
        { "username", "text" }, { "password", "text" }, { "face_data", "blob" } } };

// Creation order.
inline const std::array<TableLayout, 4> kTables { kDeviceInfo, kAlarmInfo, kPtzxPicture, kPreviewDevice };
inline const std::array<const char *, 4> kDropOrder { "device_info", "alarm_info", "preview_device",
    "ptzx_picture" };

} // namespace dblayout

template <typename Result, typename Body>
Result DataBaseManager::withDatabase(Result onFailure, Body body)
{
    std::lock_guard<std::mutex> lock(lock_);
    bool existed = false;
    std::optional<sqlitestore::Connection> db = sqlitestore::Connection::open(path_, &existed);
    if (!db)
        return onFailure;
    if (!openAndUpgrade(*db, existed)) {
        // Statements on tables that are intact may still work; those that
        // are not fail on their own and report it.
        platform::log::warning("store", "the local database could not be brought up to date");
        if (!existed)
            return onFailure;
    }
    return body(*db);
}
