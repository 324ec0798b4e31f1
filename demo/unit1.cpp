/*
 * Shows a window with a drawn picture and makes an RTF report that contains it. The constructor
 * sets up the controls and the report component, then draws the picture once into Image1's canvas.
 * A click on Button1 makes sure a template exists, picks a numbered output name and runs the
 * report, which calls back into the form for the picture's pixels. The dialog, the message box and
 * the random numbers go through replaceable function members, so the window can also be driven
 * without a user.
 */
#include "unit1.h"

#include <zovrtf/exceptions.h>
#include <zovrtf/picture.h>

#include <QColor>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QRandomGenerator>
#include <QStringList>

#include <cassert>
#include <exception>
#include <variant>
#include <vector>

namespace zov::demo {

namespace {

constexpr int32_t ShowNormal = 5; // window-show code: show the window normally

const QString TemplateName = QStringLiteral("ZOV_RTF_InMemoryBitmap.rtf");
const QString DialogFilter = QStringLiteral("RTF|*.rtf");
const QString DialogTitle = QStringLiteral("Where is ZOV_RTF_InMemoryBitmap.rtf ?");

// A filter of "description|mask" pairs in the form the file dialog reads: "description (mask)".
QStringList NameFilters(const QString& filter) {
    QStringList parts = filter.split(u'|');
    QStringList result;
    // Takes two parts at a time and ignores a last one without a partner. "RTF|*.rtf" gives "RTF
    // (*.rtf)"; several masks split by ";" end up split by spaces.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        result << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(u';', u' ') +
                      QLatin1Char(')');
    return result;
}

String ToZovString(const QString& s) {
    return s.toStdU16String();
}
QString ToQString(const String& s) {
    return QString::fromStdU16String(s);
}

} // namespace

TImage::TImage(QWidget* parent) : QWidget(parent) {}

// Creates the picture on first use, white and as large as the widget is then. The geometry must be
// set before, and a later resize doesn't change the picture. Whoever draws on it calls update() to
// have it shown.
QImage& TImage::Canvas() {
    if (FPicture.isNull()) {
        FPicture = QImage(size(), QImage::Format_RGB32);
        FPicture.fill(Qt::white);
    }
    return FPicture;
}

void TImage::paintEvent(QPaintEvent* /*event*/) {
    if (FPicture.isNull()) return;
    QPainter painter(this);
    painter.drawImage(0, 0, FPicture);
}

TForm1::TForm1() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Form1"));
    resize(476, 274);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);
    setAutoFillBackground(true);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11); // height -11: 8 points at 96 pixels per inch
    setFont(font);

    Image1.setObjectName(QStringLiteral("Image1"));
    Image1.setGeometry(24, 24, 273, 225);

    Button1.setObjectName(QStringLiteral("Button1"));
    Button1.setGeometry(320, 24, 137, 25);
    Button1.setText(QStringLiteral("Make RTF"));
    connect(&Button1, &QPushButton::clicked, this, &TForm1::Button1Click);

    Button2.setObjectName(QStringLiteral("Button2"));
    Button2.setGeometry(320, 224, 137, 25);
    Button2.setText(QStringLiteral("Exit"));
    connect(&Button2, &QPushButton::clicked, this, &TForm1::Button2Click);

    RTFDialog.setObjectName(QStringLiteral("RTFDialog"));
    RTFDialog.setWindowTitle(DialogTitle);
    RTFDialog.setNameFilters(NameFilters(DialogFilter));
    RTFDialog.setAcceptMode(QFileDialog::AcceptOpen);
    RTFDialog.setFileMode(QFileDialog::ExistingFile);
    // The build puts the template next to the program, so the dialog starts there.
    RTFDialog.setDirectory(QCoreApplication::applicationDirPath());
    RTFDialog.selectFile(TemplateName);

    // Takes no arguments, and the picture result type decides which pointer the handler finds in
    // UDFResult.
    ZovUDFList1.AddFunction("DrawMemoryBitmap", 0, 0, udfrTPicture,
                            [this](TZovBaseReport* Sender, const TZovUDFArgs& Args,
                                   int32_t ArgCount, TZovUDFResult UDFResult) {
                                ZovUDFList1Functions0Calculate(Sender, Args, ArgCount, UDFResult);
                            });

    ZovRTF1.SetInFile(ToZovString(TemplateName));
    ZovRTF1.SetOutFile(u"outfile.doc");
    ZovRTF1.SetTrueValue(u"True");
    ZovRTF1.SetFalseValue(u"False");
    // Keeps a link to a member of this form; the tests check that UDFList() returns this same
    // address.
    ZovRTF1.SetUDFList(&ZovUDFList1);
    ZovRTF1.SetUnicodeByDefault(false);
    ZovRTF1.SetCharset(1);
    ZovRTF1.SetLang(0);
    ZovRTF1.SetOptions({eoGraphicsBinary, eoDotAsColon});
    ZovRTF1.SetDisableControls(true);

    // An empty string stands for a cancelled dialog, and Button1Click relies on that.
    RTFDialogExecute = [](QFileDialog& dialog) {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().constFirst();
    };
    ShowException = [this](const QString& message) {
        QMessageBox::critical(this, QCoreApplication::applicationName(), message);
    };
    // Gives 0 to 9999, written without leading zeros in the file name. A number can come up again,
    // and the newer report then replaces the older.
    Random = [] { return static_cast<int>(QRandomGenerator::global()->bounded(10000)); };

    // Comes last because Canvas() takes its size from the geometry set above.
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::FormCreate() {
    QImage& canvas = Image1.Canvas();
    QPainter painter(&canvas);
    painter.fillRect(QRect(0, 0, canvas.width(), canvas.height()), Qt::white);
    // The shapes' boxes leave out their right and bottom edges, and an outline drawn with a
    // one-pixel pen reaches one pixel past its rectangle: the rectangles end two short.
    const QColor green(0, 255, 112);
    painter.setPen(green);
    painter.setBrush(green);
    // A QRect made of two points includes both: x 40 to 178 and y 20 to 198. The pen adds the
    // pixel that makes it end at 179 and 199.
    painter.drawEllipse(QRect(QPoint(40, 20), QPoint(180 - 2, 200 - 2)));
    const QColor blue(0, 96, 255);
    painter.setPen(blue);
    painter.setBrush(blue);
    // Drawn second to lie over the ellipse; it covers x 110 to 199 and y 90 to 219.
    painter.drawRect(QRect(QPoint(110, 90), QPoint(200 - 2, 220 - 2)));
    Image1.update();
}

void TForm1::Button1Click() {
    try {
        // A relative name is looked up in the current directory. A chosen path is stored in
        // ZovRTF1, so later clicks find the file and don't ask again.
        if (!QFileInfo(ToQString(ZovRTF1.InFile())).isFile()) {
            QString chosen = RTFDialogExecute(RTFDialog);
            if (chosen.isEmpty()) return;
            ZovRTF1.SetInFile(ToZovString(chosen));
        }
        ZovRTF1.SetOutFile(u"ZOV_RTF_InMemoryBitmap_" + IntToStr(Random()) + u".doc");
        ZovRTF1.ExecuteOpen({}, ShowNormal);
    } catch (const zov::Exception& e) {
        ShowException(ToQString(e.Message()));
    } catch (const std::exception& e) {
        // Anything else (out of memory, a platform error) ends the click the same way.
        ShowException(QString::fromUtf8(e.what()));
    }
}

void TForm1::Button2Click() {
    close();
}

void TForm1::ZovUDFList1Functions0Calculate(TZovBaseReport* /*Sender*/, const TZovUDFArgs& /*Args*/,
                                            int32_t /*ArgCount*/, TZovUDFResult UDFResult) {
    // Yields null when the result holds another kind of pointer.
    auto* slot = std::get_if<TZovPicture*>(&UDFResult);
    assert(slot && *slot && "DrawMemoryBitmap is declared with a picture result");
    const int w = Image1.width();
    const int h = Image1.height();
    // This format stores the bytes as red, green, blue, alpha on every platform, so the lines can
    // be copied as they are.
    QImage bitmap(w, h, QImage::Format_RGBA8888);
    bitmap.fill(Qt::white);
    {
        // Lives in its own block so that painting has ended before the pixels are read.
        QPainter painter(&bitmap);
        painter.drawImage(0, 0, Image1.Picture());
    }
    std::vector<uint8_t> rgba;
    rgba.reserve(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    for (int y = 0; y < h; ++y) {
        // Copies line by line, w x 4 bytes each: 1092 for a width of 273, and 245700 for all 225
        // lines.
        const uchar* line = bitmap.constScanLine(y);
        rgba.insert(rgba.end(), line, line + static_cast<ptrdiff_t>(w) * 4);
    }
    (*slot)->AssignBitmap(w, h, std::move(rgba));
}

} // namespace zov::demo
