#pragma once

#include "capture/share_catalog.h"
#include "ui/share_choices.h"

namespace vantelo {

// The capture page's choices, read from what the capture backend lists: the primary screen,
// the whole desktop, each monitor and each window, in words for the presenter.
class ShareCatalogChoices final : public IShareChoices {
public:
    explicit ShareCatalogChoices(IShareCatalog &catalog)
        : m_catalog(catalog)
    {
    }

    QString desktopAsks() override;
    QList<ShareChoice> choices(const QString &setting) override;
    QImage thumbnail(const ShareChoice &choice, QSize bounds) override;

private:
    IShareCatalog &m_catalog;
};

// Says how many pixels: "1920 × 1080".
QString sizeText(QSize size);

} // namespace vantelo
