// The texts on screen, by key, from the language tables built into the
// program (resources/strings: "en" English, "cn" Chinese). The table's value
// of "lanName" tells the interface language. Loaded at start (or on first
// use, in the language of the system); L("key") gives the text, and a key
// missing from the table gives the key itself and one log line. Any thread.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

namespace Localization {

// Loads the table of the language ("en", "cn"); false, and the table left as
// it was, for a language without a table. Called on the application's
// thread once the application exists, it also installs Qt's own
// translations for that language (the words of Qt's dialogs).
bool load(const QString &language);
// The language of the system: "cn" for a Chinese locale, else "en".
QString systemLanguage();
// The loaded table's language ("lanName").
QString language();
// The locale of the loaded language, for names of months and days: the
// process's own locale may be another.
QLocale locale();
// Whether the loaded table has the key.
bool has(const QString &key);
// The languages that have a table.
QStringList languages();

} // namespace Localization

QString L(const QString &key);
QString L(const char *key);
// A notice and its reason in one text ("Failed to get the settings: Wrong
// password"), joined by the table's own separator ("noticeReasonJoin"):
// each language writes the pair its own way.
QString LWithReason(const char *noticeKey, const char *reasonKey);
