#pragma once
// The program's own pictures, drawn at run time so no image files need shipping.

#include <QPixmap>

namespace cenlu {

QPixmap LogoPicture();          // 112 x 70
QPixmap MinimisePicture();      // 28 x 28, for the dark title area
QPixmap ClosePicture();         // 28 x 28, for the dark title area
QPixmap MessagePicture();       // 16 x 16, before the status label
QPixmap HomePagePicture();      // 64 x 64, selects the processing page
QPixmap DownloadPagePicture();  // 64 x 64, selects the download page
QPixmap SmallClosePicture();    // 20 x 20, closes the settings window

}  // namespace cenlu
