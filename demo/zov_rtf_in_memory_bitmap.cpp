// ZOV_RTF_InMemoryBitmap: the one-window demonstration of the report component.
#include "unit1.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZOV_RTF_InMemoryBitmap"));
    zov::demo::TForm1 Form1;
    Form1.show();
    return QApplication::exec();
}
