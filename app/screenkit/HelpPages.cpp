// Help pages; see HelpPages.h.
#include "app/screenkit/HelpPages.h"

#include "app/settings/ClientSettings.h"

QString helpPageUrl(const QString &language, bool systemVersion8OrLater, const char *chinesePage,
    const char *englishPage)
{
    // From version 8 a longer tag such as "zh-Hans-CN" matches too; before it, that tag gets the
    // English page.
    const bool chinese = systemVersion8OrLater
        ? language.contains(QStringLiteral("zh-Hans")) || language.contains(QStringLiteral("zh-Hant"))
        : language == QStringLiteral("zh-Hans");
    // No separator is added between base and page.
    return QString::fromStdString(ShellConfig::current().helpPageBase)
        + QString::fromLatin1(chinese ? chinesePage : englishPage);
}
