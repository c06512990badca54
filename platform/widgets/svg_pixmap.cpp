/*
 * Renders SVG resources to pixmaps at a control's size and the screen's pixel ratio, keeping each
 * in QPixmapCache under a key of path, size and ratio. svgPixmap looks in the cache first. It then
 * asks the running SvgPrerendering, if any, for a picture its worker thread drew, and otherwise
 * draws the picture on the spot. SvgPrerendering prepares a blank image and a promise for each
 * picture, and its worker fills them in order. When it ends, its pictures that were drawn but
 * never asked for go into the cache.
 */
#include "platform/widgets/svg_pixmap.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <cmath>

namespace ampertrace
{

namespace
{

// The one running, if any; touched on the user-interface thread only.
SvgPrerendering *g_prerendering = nullptr;

qreal screenRatio()
{
    // With no QGuiApplication, pictures are drawn at ratio 1.
    return qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
}

QString cacheKey(const QString &resourcePath, QSize size, qreal ratio)
{
    // Example: ":/widgets/hand_cursor.svg" at 32 by 32 and ratio 2 gives
    // "ampertrace-svg::/widgets/hand_cursor.svg@32x32@2".
    return QStringLiteral("ampertrace-svg:%1@%2x%3@%4")
        .arg(resourcePath)
        .arg(size.width())
        .arg(size.height())
        .arg(ratio);
}

// The drawing itself, into an image as a raster pixmap holds it; safe on any
// thread (`image` made on the user-interface thread: it takes the screen's resolution).
void drawSvg(const QString &resourcePath, QSize size, QImage &image)
{
    image.fill(Qt::transparent);
    QSvgRenderer renderer{resourcePath};
    const QSizeF natural = renderer.viewBoxF().size();
    if (renderer.isValid() && !natural.isEmpty()) {
        // Example: a 20 by 10 view box in a 32 by 32 picture fits as 32 by 16 at (0, 8). An
        // invalid file or an empty view box leaves the image transparent.
        const QSizeF fitted = natural.scaled(QSizeF(size), Qt::KeepAspectRatio);
        const QPointF topLeft(std::floor((size.width() - fitted.width()) / 2.0),
                              std::floor((size.height() - fitted.height()) / 2.0));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(topLeft, fitted));
    }
}

QImage blankImage(QSize size, qreal ratio)
{
    // Physical pixels: 32 by 32 at ratio 1.5 is 48 by 48. The ratio set on the image lets painting
    // use logical coordinates.
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    return image;
}

} // namespace

QPixmap svgPixmap(const QString &resourcePath, QSize size)
{
    const qreal ratio = screenRatio();
    const QString key = cacheKey(resourcePath, size, ratio);

    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;

    QImage image;
    // A prerendered picture is used only if its key matches exactly, ratio included.
    if (!g_prerendering || !g_prerendering->take(key, image)) {
        image = blankImage(size, ratio);
        drawSvg(resourcePath, size, image);
    }
    pixmap = QPixmap::fromImage(std::move(image));
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QPixmap svgPixmap(const SvgFace &face)
{
    if (face.path == nullptr)
        return {};
    return svgPixmap(QString::fromLatin1(face.path), QSize(face.width, face.height));
}

std::vector<SvgPicture> svgPictures(std::initializer_list<SvgFace> faces)
{
    std::vector<SvgPicture> pictures;
    // Faces without a path are dropped, so the list can be shorter than `faces`.
    for (const SvgFace &face : faces)
        if (face.path != nullptr)
            pictures.push_back({QString::fromLatin1(face.path), QSize(face.width, face.height)});
    return pictures;
}

// m_items is sized once here and never resized, so the worker's references to items stay valid.
SvgPrerendering::SvgPrerendering(std::vector<SvgPicture> pictures) : m_items(pictures.size())
{
    Q_ASSERT(g_prerendering == nullptr);
    const qreal ratio = screenRatio();
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        Item &item = m_items[i];
        item.picture = std::move(pictures[i]);
        item.key = cacheKey(item.picture.resourcePath, item.picture.size, ratio);
        // Keys and blank images are made on this thread, which reads the ratio from the
        // application.
        item.image = blankImage(item.picture.size, ratio);
        item.drawn = item.promise.get_future();
    }
    m_worker = std::thread([this] {
        // Drawing text first sets up the fonts for the whole program, the
        // slowest step of all: done here, the caller's thread finds them ready.
        QFontDatabase::families();
        for (Item &item : m_items) {
            // Checked only between pictures; a drawing in progress finishes.
            if (m_stop)
                break;
            drawSvg(item.picture.resourcePath, item.picture.size, item.image);
            item.promise.set_value(std::move(item.image));
        }
    });
    g_prerendering = this;
}

SvgPrerendering::~SvgPrerendering()
{
    // Cleared first, so svgPixmap draws for itself from here on and never waits for a picture the
    // worker skips.
    g_prerendering = nullptr;
    m_stop = true;
    m_worker.join();
    for (Item &item : m_items) {
        // Skips pictures already handed over, and pictures the worker never drew, whose futures
        // are not ready.
        if (item.taken || item.drawn.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            continue;
        QPixmap cached;
        if (!QPixmapCache::find(item.key, &cached))
            QPixmapCache::insert(item.key, QPixmap::fromImage(item.drawn.get()));
    }
}

bool SvgPrerendering::take(const QString &key, QImage &image)
{
    for (Item &item : m_items) {
        if (item.taken || item.key != key)
            continue;
        // Marked before get, because get waits for the worker and may be called only once on a
        // future.
        item.taken = true;
        image = item.drawn.get();
        return true;
    }
    return false;
}

} // namespace ampertrace
