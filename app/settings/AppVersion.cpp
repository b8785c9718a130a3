/*
 * Answers the version text fixed at compile time, "0" when none is defined.
 */
#include "app/settings/AppVersion.h"

#ifndef WQ_APP_VERSION
#define WQ_APP_VERSION "0"
#endif

QString appShortVersionString()
{
    return QStringLiteral(WQ_APP_VERSION);
}
