#pragma once

#include <QFont>
#include <QStringList>

namespace vantelo {

// The windows are laid out in pixels for the classic Windows dialog font. Where that font
// is missing, the first available of these takes its place; the last is narrow enough that
// every caption still fits its designed width.
extern const QStringList DIALOG_FAMILIES;
// "Arial" and the faces that share its metrics.
extern const QStringList ARIAL_FAMILIES;

QFont designFont(const QStringList &families, int pixelSize, bool bold = false);

} // namespace vantelo
