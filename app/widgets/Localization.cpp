// Language tables; see Localization.h.
#include "app/widgets/Localization.h"

#include "WQSDK/connect/FunctionTools.h"
#include "app/widgets/Resources.h"
#include "app/widgets/TwoButtonAlertView.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QLocale>
#include <QSet>
#include <QThread>
#include <QTranslator>

#include <memory>
#include <mutex>

namespace Localization {

namespace {

const char *const kStringFolder = ":/strings/";

std::mutex tableMutex;
QHash<QString, QString> table; // guarded by tableMutex
bool loaded = false; // guarded by tableMutex
QSet<QString> reported; // missing keys already logged; guarded by tableMutex

// Reads one table; false when there is none or it is not a JSON object of
// texts.
bool readTable(const QString &language, QHash<QString, QString> &out)
{
    Resources::ensureLoaded();
    QFile file(QLatin1String(kStringFolder) + language + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        platform::log::warning("widgets", "string table \"" + language.toStdString() + "\" is not readable");
        return false;
    }
    const QJsonObject object = doc.object();
    out.clear();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().isString())
            out.insert(it.key(), it.value().toString());
    }
    return true;
}

// Qt's own words (a file dialog's "Look in", "Open", "Cancel") come from
// Qt's translations (Debian's qt6-translations-l10n), installed for the
// loaded language; a missing catalogue leaves Qt's English and logs once.
// Only the application's thread installs it: the translator reaches every
// widget.
void installQtTranslations(const QLocale &locale)
{
    auto *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return;
    static QTranslator *installed = nullptr;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    if (locale.language() == QLocale::English)
        return;
    auto translator = std::make_unique<QTranslator>();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        platform::log::warning("widgets", "no Qt translations for " + locale.name().toStdString() + " in "
                + folder.toStdString() + " (package qt6-translations-l10n)");
        return;
    }
    installed = translator.release();
    QCoreApplication::installTranslator(installed);
}

void ensureTable()
{
    {
        std::lock_guard lock(tableMutex);
        if (loaded)
            return;
    }
    if (!load(systemLanguage()))
        load(QStringLiteral("en"));
}

} // namespace

bool load(const QString &language)
{
    QHash<QString, QString> fresh;
    if (!readTable(language, fresh)) {
        platform::log::warning("widgets", "no string table for language \"" + language.toStdString() + "\"");
        return false;
    }
    {
        std::lock_guard lock(tableMutex);
        table = std::move(fresh);
        loaded = true;
        reported.clear();
    }
    // The connection core's alert takes its button text from here too, and
    // shows as the application's own notice, inside its window.
    FunctionTools::setLocalizer([](const std::string &key) { return L(QString::fromStdString(key)); });
    FunctionTools::setAlertPresenter([](const QString &title, const QString &message) {
        TwoButtonAlertView::showAlertTitle(title, message);
    });
    installQtTranslations(locale());
    return true;
}

QString systemLanguage()
{
    return QLocale::system().language() == QLocale::Chinese ? QStringLiteral("cn") : QStringLiteral("en");
}

QString language()
{
    return L(QStringLiteral("lanName"));
}

QLocale locale()
{
    return language() == QLatin1String("cn") ? QLocale(QLocale::Chinese, QLocale::China)
                                             : QLocale(QLocale::English, QLocale::UnitedStates);
}

bool has(const QString &key)
{
    ensureTable();
    std::lock_guard lock(tableMutex);
    return table.contains(key);
}

QStringList languages()
{
    Resources::ensureLoaded();
    QStringList out;
    const QStringList files
        = QDir(QLatin1String(kStringFolder)).entryList({ QStringLiteral("*.json") }, QDir::Files);
    for (const QString &file : files)
        out << file.chopped(5);
    out.sort();
    return out;
}

} // namespace Localization

QString L(const QString &key)
{
    Localization::ensureTable();
    std::lock_guard lock(Localization::tableMutex);
    if (auto it = Localization::table.constFind(key); it != Localization::table.constEnd())
        return *it;
    if (!Localization::reported.contains(key)) {
        Localization::reported.insert(key);
        platform::log::warning("widgets", "no text for key \"" + key.toStdString() + "\"");
    }
    return key;
}

QString L(const char *key)
{
    return L(QString::fromUtf8(key));
}

QString LWithReason(const char *noticeKey, const char *reasonKey)
{
    return L(noticeKey) + L("noticeReasonJoin") + L(reasonKey);
}
