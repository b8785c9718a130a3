// The help pages the screens open on the product's web site (its address is
// the setting helpPageBase): each screen has a Chinese page and an English
// one, chosen by the phone's first preferred language. From system version
// 8 on both Chinese scripts take the Chinese page; before it only
// Simplified Chinese, named exactly, does.
#pragma once

#include <QString>

QString helpPageUrl(const QString &language, bool systemVersion8OrLater, const char *chinesePage,
    const char *englishPage);
