// Alarm messages and preset pictures of the local database; see
// DataBaseManager.h. None of these marks the device list changed.
#include "app/stores/DataBaseManager.h"

#include "app/stores/DataBaseManager_Layout.h"
#include "app/stores/StorePictures.h"

#include <QImage>

using namespace sqlitestore;
namespace col = dblayout::alarmcol;
namespace pcol = dblayout::ptzxcol;

// The null lets SQLite assign the id, and the ten placeholders follow the remaining columns of
// kAlarmInfo, so parameter n fills the column at position n in alarmcol: 8 is image_data.
// columnList picks up a column added to the layout at once, so such a change needs another
// placeholder and bind here too.
bool DataBaseManager::addAlarmInfo(const AlarmMessage &message)
{
    return writeRow(
        // A message stored already keeps its row (and the full picture that
        // may have replaced its small one there).
        "insert or ignore into alarm_info(" + columnList(dblayout::kAlarmInfo.columns) + ") values(null,?,?,?,?,?,?,?,?,?,?)",
        [&](Statement &st) {
            // A message without an image passes nullptr to encode, which gives empty bytes, and
            // bindBlob turns those into NULL.
            st.bind(1, message.nDevID)
                .bind(2, message.nSaveID)
                .bind(3, message.nAlarmLevel)
                .bind(4, message.nAlarmType)
                .bind(5, message.llAlarmTime)
                .bind(6, textOf(message.strAccureTime))
                .bind(7, textOf(message.strAlarmContent))
                .bindBlob(8, StorePictures::encode(message.imageData.isNull() ? nullptr : std::make_shared<const QImage>(message.imageData), "PNG"))
                .bind(9, message.hasPosition)
                .bind(10, message.strImageIP);
        },
        false);
}

// Messages are added one by one, so a failure neither stops the rest nor undoes earlier ones. With
// a null entry second of three, the first and third are still tried and the result is false; an
// empty list gives true.
bool DataBaseManager::addAlarmInfosArray(const AlarmList &messages)
{
    bool allStored = true;
    for (const std::shared_ptr<AlarmMessage> &message : messages)
        if (!message || !addAlarmInfo(*message))
            allStored = false;
    return allStored;
}

// Shared by the alarm getters. The tail becomes part of the SQL text, so it must hold only fixed
// text and placeholders, with the values supplied by bindAll. No result means that opening or
// preparing failed; an empty list is a valid answer.
std::optional<AlarmList> DataBaseManager::readAlarms(
    const std::string &tail, const std::function<void(Statement &)> &bindAll)
{
    return withDatabase(std::optional<AlarmList>(), [&](Connection &db) -> std::optional<AlarmList> {
        // Naming the columns in layout order is what makes the alarmcol positions valid as result
        // positions below.
        Statement st = db.prepare("select " + columnList(dblayout::kAlarmInfo.columns) + " from alarm_info " + tail);
        if (!st.valid())
            return std::nullopt;
        bindAll(st);
        AlarmList messages;
        while (st.nextRow()) {
            auto message = std::make_shared<AlarmMessage>();
            message->nID = st.intAt(col::id);
            message->nDevID = st.intAt(col::dev_id);
            message->nSaveID = st.intAt(col::msg_id);
            message->nAlarmLevel = st.intAt(col::alarm_level);
            message->nAlarmType = st.intAt(col::alarm_type);
            message->llAlarmTime = st.int64At(col::alarm_time);
            message->hasPosition = st.int64At(col::has_position) != 0;
            // Keeps NULL apart from empty text, while the two textAt reads below turn NULL into an
            // empty string.
            message->strImageIP = st.optTextAt(col::imageIP);
            message->strAccureTime = st.textAt(col::accure_time);
            message->strAlarmContent = st.textAt(col::alarm_content);
            // NULL or undecodable bytes give no picture; the message is still returned, with its
            // image left as constructed.
            if (auto picture = StorePictures::decode(st.blobAt(col::image_data)))
                message->imageData = *picture;
            messages.push_back(std::move(message));
        }
        return messages;
    });
}

// Newest first. SQLite treats a negative limit as no limit, so a negative count returns all
// messages of the device.
std::optional<AlarmList> DataBaseManager::getAllAlarmInfoByDevID(int32_t devID, int32_t count)
{
    return readAlarms("where dev_id=? order by alarm_time desc limit ?",
        [&](Statement &st) { st.bind(1, devID).bind(2, count); });
}

// The comparison is strict, so passing the time of the oldest message already held continues
// without repeating it. With times 50, 40 and 30, backFrom 40 gives only 30; others stamped
// exactly 40 are left out as well.
std::optional<AlarmList> DataBaseManager::getAllAlarmInfoByDevID(int32_t devID, int64_t backFrom, int32_t count)
{
    return readAlarms("where dev_id=? and alarm_time<? order by alarm_time desc limit ?",
        [&](Statement &st) { st.bind(1, devID).bind(2, backFrom).bind(3, count); });
}

std::optional<AlarmList> DataBaseManager::getAllAlarmInfoByDevID(int32_t devID)
{
    return readAlarms("where dev_id=? order by alarm_time desc", [&](Statement &st) { st.bind(1, devID); });
}

// Rows come in ascending id, so back() takes the one with the highest id if several match. A
// failed read and no match both give nullptr.
std::shared_ptr<AlarmMessage> DataBaseManager::getAlarmInfoBySaveID(int32_t saveID, int32_t devID)
{
    const std::optional<AlarmList> found
        = readAlarms("where dev_id=? and msg_id=? order by id", [&](Statement &st) { st.bind(1, devID).bind(2, saveID); });
    return found && !found->empty() ? found->back() : nullptr;
}

// Zero is accepted for both ids; negative ones are answered without opening the database. A count
// query yields one row even without matches, so the value has to be tested too.
bool DataBaseManager::checkIsAlarmMsgExistWithID(int32_t saveID, int32_t devID)
{
    if (saveID < 0 || devID < 0)
        return false;
    return withDatabase(false, [&](Connection &db) {
        Statement st = db.prepare("select count(*) from alarm_info where msg_id=? and dev_id=?");
        st.bind(1, saveID).bind(2, devID);
        return st.nextRow() && st.int64At(0) > 0;
    });
}

// An empty picture is refused because bindBlob would write it as NULL over the stored one. The
// bytes are stored as given, without encoding.
bool DataBaseManager::updataAlarmInfoImage(int32_t devID, int32_t saveID, const QByteArray &picture)
{
    if (devID <= 0 || saveID <= 0 || picture.isEmpty())
        return false;
    return writeRow(
        "update alarm_info set image_data=? where dev_id=? and msg_id=?",
        [&](Statement &st) { st.bindBlob(1, picture).bind(2, devID).bind(3, saveID); }, false);
}

// The bound is inclusive and applies to all devices: time 100 deletes messages at 99 and 100 and
// keeps 101.
bool DataBaseManager::deleteExpireAlarmInfo(int64_t time)
{
    return writeRow(
        "delete from alarm_info where alarm_time<=?", [&](Statement &st) { st.bind(1, time); }, false);
}

bool DataBaseManager::cleanAlarmInfo()
{
    return withDatabase(false, [](Connection &db) { return db.exec("delete from alarm_info"); });
}

// Unlike the update below, this accepts empty bytes and stores the row with a NULL picture.
bool DataBaseManager::addPTZXPicture(int32_t presetID, int32_t devID, const QByteArray &picture)
{
    if (presetID < 0 || devID < 0)
        return false;
    return writeRow(
        "insert into ptzx_picture(id, dev_id, ptzx_id, image_data) values(null,?,?,?)",
        [&](Statement &st) { st.bind(1, devID).bind(2, presetID).bindBlob(3, picture); }, false);
}

// The preset comes before the device in this call, while isPTZXPicExist takes the device first;
// both are int32_t, so the compiler will not notice a swap.
bool DataBaseManager::addPTZXPicture(const PTZXPicture &picture)
{
    return addPTZXPicture(picture.nPTZXID, picture.nDevID, StorePictures::encode(picture.imageData, "PNG"));
}

bool DataBaseManager::updatePTZXPic(int32_t presetID, int32_t devID, const QByteArray &picture)
{
    if (presetID <= 0 || devID <= 0 || picture.isEmpty())
        return false;
    return writeRow(
        "update ptzx_picture set image_data=? where dev_id=? and ptzx_id=?",
        [&](Statement &st) { st.bindBlob(1, picture).bind(2, devID).bind(3, presetID); }, false);
}

// AUTOINCREMENT ids start at 1, so the test above zero holds for a row that was found.
bool DataBaseManager::isPTZXPicExist(int32_t devID, int32_t presetID)
{
    if (devID < 0 || presetID < 0)
        return false;
    return withDatabase(false, [&](Connection &db) {
        Statement st = db.prepare("select id from ptzx_picture where dev_id=? and ptzx_id=?");
        st.bind(1, devID).bind(2, presetID);
        return st.nextRow() && st.int64At(0) > 0;
    });
}

std::optional<PTZXPictureList> DataBaseManager::getPTZXPicByDevID(int32_t devID)
{
    return withDatabase(std::optional<PTZXPictureList>(), [&](Connection &db) -> std::optional<PTZXPictureList> {
        Statement st = db.prepare(
            "select " + columnList(dblayout::kPtzxPicture.columns) + " from ptzx_picture where dev_id=? order by id");
        // Without this check a failed prepare would look like a device without pictures, because
        // nextRow on an invalid statement is simply false.
        if (!st.valid())
            return std::nullopt;
        st.bind(1, devID);
        PTZXPictureList pictures;
        while (st.nextRow()) {
            auto picture = std::make_shared<PTZXPicture>();
            picture->nID = st.intAt(pcol::id);
            picture->nDevID = st.intAt(pcol::dev_id);
            picture->nPTZXID = st.intAt(pcol::ptzx_id);
            // May be null when the stored bytes are NULL or no picture; the entry is listed
            // anyway, so its ids remain available.
            picture->imageData = StorePictures::decode(st.blobAt(pcol::image_data));
            pictures.push_back(std::move(picture));
        }
        return pictures;
    });
}

bool DataBaseManager::cleanPTZXPic()
{
    return withDatabase(false, [](Connection &db) { return db.exec("delete from ptzx_picture"); });
}
