// The demonstration window: draws a picture in memory and puts it into a report.
#pragma once

#include <zovrtf/udf_list.h>
#include <zovrtf/zovrtf.h>

#include <QFileDialog>
#include <QImage>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

namespace zov::demo {

/// A picture control: shows a picture whose canvas is a blank bitmap of the control's size.
class TImage : public QWidget {
public:
    /// An empty picture control.
    explicit TImage(QWidget* parent);
    /// The picture drawn on; made blank (white) at the control's size on first use.
    QImage& Canvas();
    /// The picture as it is, empty until the canvas was first used.
    const QImage& Picture() const { return FPicture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage FPicture;
};

/// The main window of the program.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    /// The window with its controls, report component and function list; draws its picture.
    TForm1();
    ~TForm1() override;

    TImage Image1{this};          ///< the picture drawn at creation
    QPushButton Button1{this};    ///< "Make RTF"
    QPushButton Button2{this};    ///< "Exit"
    QFileDialog RTFDialog{this};  ///< asks for the template when it is missing
    zov::TZovUDFList ZovUDFList1; ///< declares DrawMemoryBitmap
    zov::TZovRTF ZovRTF1;         ///< the report component; linked to ZovUDFList1

    /// Shows RTFDialog and returns the chosen file, or an empty text when the user cancels.
    /// Tests replace it to answer without a modal loop.
    std::function<QString(QFileDialog& dialog)> RTFDialogExecute;
    /// Shows a failure's message to the user. Tests replace it to read the message.
    std::function<void(const QString& message)> ShowException;
    /// A pseudo-random number from 0 to 9999 for the output file name.
    std::function<int()> Random;

    /// Draws the picture into Image1.
    void FormCreate();
    /// Produces the report into a new file and opens it; a failure is shown, not raised.
    void Button1Click();
    /// Closes the window, which ends the program.
    void Button2Click();
    /// DrawMemoryBitmap: hands Image1's picture to the report as an RGBA bitmap.
    void ZovUDFList1Functions0Calculate(zov::TZovBaseReport* Sender, const zov::TZovUDFArgs& Args,
                                        int32_t ArgCount, zov::TZovUDFResult UDFResult);
};

} // namespace zov::demo
