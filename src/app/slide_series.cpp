// Choosing a slide series and stepping through it.

#include "app/slide.h"

#include "publish/publisher.h"
#include "publish/slide_name.h"
#include "toolkit/image_view.h"
#include "toolkit/speed_button.h"
#include "toolkit/strconv.h"

#include <QFileInfo>

#include <limits>

namespace vantelo {

void TForm1::ShowBtnClick(QObject *)
{
    StopServing();
    if (!Files.Execute())
        return;
    const QString chosen = Files.FileName;
    SlideBase = chosen;
    Files.InitialDir = withSeparator(QFileInfo(chosen).path());
    Image1->LoadFromFile(chosen);

    const SlideName name = splitSlideName(chosen);
    SlideExt = name.ext;
    SlideBase = name.base;
    // A stem that does not end in a digit fails here, with its last character as the text.
    SlideNumber = StrToInt(name.numberText);

    PriorBtn->show();
    NextBtn->show();
    Make_default();
    Make_html();
    StartServing();
}

void TForm1::NextBtnClick(QObject *)
{
    if (SlideNumber == std::numeric_limits<int32_t>::max())
        return;
    ++SlideNumber;
    const QString name = slideFileName(SlideBase, SlideNumber, SlideExt);
    if (!QFileInfo(name).isFile()) {
        // The end of the series: the last slide stays shown, without a message.
        --SlideNumber;
        return;
    }
    HighestSlide = std::max(HighestSlide, SlideNumber);
    Image1->LoadFromFile(name);
    Make_html();
}

void TForm1::PriorBtnClick(QObject *)
{
    if (SlideNumber <= 0)
        return;
    --SlideNumber;
    // No test whether the file exists: a missing one is the loader's error to show.
    Image1->LoadFromFile(slideFileName(SlideBase, SlideNumber, SlideExt));
    Make_html();
}

void TForm1::Image1MouseUp(QObject *sender, Qt::MouseButton button)
{
    if (button == Qt::LeftButton)
        NextBtnClick(sender);
    else if (button == Qt::RightButton || button == Qt::MiddleButton)
        PriorBtnClick(sender);
}

QSize TForm1::pictureSize() const
{
    return {physicalPixels(Image1->width()), physicalPixels(std::max(0, m_image1Height))};
}

void TForm1::Make_html()
{
    const QSize size = pictureSize();
    m_publisher->publishPicture(slideFileName(SlideBase, SlideNumber, SlideExt), size.height(), size.width());
}

} // namespace vantelo
