// Pictures drawn from SVG resources, rendered once at the size a control shows them.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <atomic>
#include <future>
#include <initializer_list>
#include <thread>
#include <vector>

namespace ampertrace
{

// One piece of SVG artwork and the size in pixels at which a control shows it.
struct SvgFace {
    const char *path = nullptr; // resource path; none: no face
    int width = 0;
    int height = 0;
};

// A picture of `size` pixels (for the screen's pixel ratio) showing the SVG at
// `resourcePath` as large as fits, centred, keeping its proportions (art drawn
// for the size fills it exactly); rendered once and then kept in the pixmap cache.
// This is the one way the windows draw their SVG artwork.
QPixmap svgPixmap(const QString &resourcePath, QSize size);

// The face at its size; a null pixmap for no face.
QPixmap svgPixmap(const SvgFace &face);

// A picture a window will ask svgPixmap() for.
struct SvgPicture {
    QString resourcePath;
    QSize size;
};
// The face's picture; none for no face.
std::vector<SvgPicture> svgPictures(std::initializer_list<SvgFace> faces);

// Draws `pictures` on a second thread while the user-interface thread goes on
// building windows: svgPixmap() then takes each picture from here, waiting
// for it if it is still being drawn, instead of drawing it again. The thread
// first sets up the fonts (for every thread), which the first text drawn or
// measured would otherwise wait for. When this goes, the thread has ended and
// what was drawn but not asked for is in the pixmap cache. Made and ended on
// the user-interface thread; one at a time.
class SvgPrerendering
{
public:
    explicit SvgPrerendering(std::vector<SvgPicture> pictures);
    ~SvgPrerendering();
    SvgPrerendering(const SvgPrerendering &) = delete;
    SvgPrerendering &operator=(const SvgPrerendering &) = delete;

private:
    friend QPixmap svgPixmap(const QString &, QSize);

    struct Item {
        QString key; // the pixmap cache's
        SvgPicture picture;
        QImage image; // drawn into by the thread, then handed over
        std::promise<QImage> promise;
        std::future<QImage> drawn;
        bool taken = false;
    };

    // The picture for `key` if it is one of these, once drawn.
    bool take(const QString &key, QImage &image);

    std::vector<Item> m_items;
    std::atomic<bool> m_stop{false};
    std::thread m_worker;
};

} // namespace ampertrace
