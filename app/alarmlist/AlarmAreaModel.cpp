/*
 * Keeps the current alarm-area model as a shared pointer under one key of the application's option
 * map, so a reader gets the same object that was stored, not a copy of it.
 */
#include "app/alarmlist/AlarmAreaModel.h"

#include "app/shell/AppDelegate.h"

#include <QVariant>

std::shared_ptr<AlarmAreaModel> AlarmAreaModel::stored()
{
    AppDelegate *app = AppDelegate::shared();
    if (!app)
        return nullptr;
    const QVariant v = app->AlarmAreaOptions.value(QString::fromLatin1(kOptionKey));
    // A missing entry, or one of another type, reads as null, just as a missing application object
    // does.
    return v.canConvert<std::shared_ptr<AlarmAreaModel>>() ? v.value<std::shared_ptr<AlarmAreaModel>>() : nullptr;
}

void AlarmAreaModel::store(const std::shared_ptr<AlarmAreaModel> &model)
{
    if (AppDelegate *app = AppDelegate::shared())
        app->AlarmAreaOptions.insert(QString::fromLatin1(kOptionKey), QVariant::fromValue(model));
}
