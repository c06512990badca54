#include "platform/widgets/font_map.h"

#include <QFontInfo>
#include <QHash>
#include <QStringList>

namespace ampertrace
{

namespace
{

struct FaceChoice {
    const char *design;
    QStringList installed; // first one present wins
};

const FaceChoice kFaces[] = {
    {"Arial", {"Liberation Sans", "DejaVu Sans"}},
    {"MS Sans Serif", {"Liberation Sans", "DejaVu Sans"}},
    {"Franklin Gothic Book", {"Nimbus Sans Narrow", "DejaVu Sans Condensed"}},
    {"MS Serif", {"Liberation Serif", "DejaVu Serif"}},
};

// Whether fontconfig really has `family` (and does not merely substitute another).
bool isInstalled(const QString &family)
{
    QString resolved = QFontInfo(QFont(family)).family();
    const qsizetype foundry = resolved.indexOf(QLatin1String(" ["));
    if (foundry >= 0)
        resolved.truncate(foundry);
    return resolved.compare(family, Qt::CaseInsensitive) == 0;
}

} // namespace

QString installedFamily(const QString &designFamily)
{
    static QHash<QString, QString> chosen;
    const auto known = chosen.constFind(designFamily);
    if (known != chosen.constEnd())
        return *known;

    QString family = designFamily;
    for (const FaceChoice &face : kFaces) {
        if (designFamily.compare(QLatin1String(face.design), Qt::CaseInsensitive) != 0)
            continue;
        family = face.installed.last();
        for (const QString &candidate : face.installed) {
            if (isInstalled(candidate)) {
                family = candidate;
                break;
            }
        }
        break;
    }
    chosen.insert(designFamily, family);
    return family;
}

QFont designFont(const QString &designFamily, double points, bool bold)
{
    QFont font(installedFamily(designFamily));
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setStyleStrategy(QFont::PreferDefault);
    return font;
}

} // namespace ampertrace
