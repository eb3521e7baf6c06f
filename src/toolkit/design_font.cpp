/*
 * Defines the font family lists and builds a pixel-sized font from such a list, with a sans-serif
 * hint for when no listed family is installed.
 */
#include "toolkit/design_font.h"

namespace vantelo {

const QStringList DIALOG_FAMILIES{QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                                  QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                  QStringLiteral("DejaVu Sans Condensed")};
const QStringList ARIAL_FAMILIES{QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")};

QFont designFont(const QStringList &families, int pixelSize, bool bold)
{
    QFont font;
    font.setFamilies(families);
    font.setStyleHint(QFont::SansSerif);
    // A size in pixels, unlike one in points, does not vary with the screen's DPI.
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

} // namespace vantelo
