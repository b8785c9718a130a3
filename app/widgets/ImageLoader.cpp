// Picture look-up by name; see ImageLoader.h.
#include "app/widgets/ImageLoader.h"

#include "app/widgets/Resources.h"
#include "platform/Log.h"

#include <QDir>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <mutex>

namespace ImageLoader {

namespace {

const char *const kImageFolder = ":/images/";

std::mutex cacheMutex;
QHash<QString, QImage> cache; // base name -> picture (null when missing); guarded by cacheMutex
QSet<QString> reported; // names already logged as missing; guarded by cacheMutex

// "dir/btn_go_normal@2x.png" -> "btn_go_normal".
QString baseName(const QString &name)
{
    QString base = name.trimmed();
    const qsizetype slash = base.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0)
        base = base.mid(slash + 1);
    static const QRegularExpression extension(
        QStringLiteral("\\.(png|jpg|jpeg|gif)$"), QRegularExpression::CaseInsensitiveOption);
    // The extension goes first, because the scale mark is matched only at the end of the name.
    base.remove(extension);
    static const QRegularExpression scale(QStringLiteral("@[1-9]x$"));
    base.remove(scale);
    return base;
}

QImage load(const QString &base)
{
    // Tried in this order and the first that loads wins, so a plain picture is preferred to its
    // @2x and @3x forms. The ratio makes a 120 x 120 pixel @2x picture count as 60 x 60 points.
    static const struct {
        const char *suffix;
        double ratio;
    } candidates[] = {
        { ".png", 1 },
        { ".jpg", 1 },
        { ".jpeg", 1 },
        { "@2x.png", 2 },
        { "@2x.jpg", 2 },
        { "@3x.png", 3 },
        { "@3x.jpg", 3 },
    };
    for (const auto &c : candidates) {
        QImage image(QLatin1String(kImageFolder) + base + QLatin1String(c.suffix));
        if (!image.isNull()) {
            image.setDevicePixelRatio(c.ratio);
            return image;
        }
    }
    return {};
}

} // namespace

QImage imageNamed(const QString &name)
{
    Resources::ensureLoaded();
    const QString base = baseName(name);
    // Held during the load as well, so two threads asking for the same new name do not both read
    // the file.
    std::lock_guard lock(cacheMutex);
    // Missing pictures are stored as null images and found here too, so the files are not tried
    // again for them.
    if (auto it = cache.constFind(base); it != cache.constEnd())
        return *it;
    QImage image = base.isEmpty() ? QImage() : load(base);
    if (image.isNull() && !reported.contains(base)) {
        reported.insert(base);
        platform::log::warning("widgets", "image not found: \"" + name.toStdString() + "\"");
    }
    cache.insert(base, image);
    return image;
}

bool hasImage(const QString &name)
{
    Resources::ensureLoaded();
    // Goes past the cache: asking whether a picture exists logs no warning and stores nothing, but
    // tries the files on each call.
    return !load(baseName(name)).isNull();
}

QStringList imageNames()
{
    Resources::ensureLoaded();
    QSet<QString> names;
    const QStringList files = QDir(QLatin1String(kImageFolder)).entryList(QDir::Files);
    for (const QString &file : files)
        names.insert(baseName(file));
    QStringList sorted(names.begin(), names.end());
    sorted.sort();
    return sorted;
}

} // namespace ImageLoader
