// The demonstration window driven in-process: drawing, the report it makes, the dialog and
// failures. Needs no word processor.
#include "demo_test_support.h"
#include "unit1.h"

#include <zovrtf/picture.h>

#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <optional>
#include <vector>

using namespace zov::demo;
using namespace zov::demo::test;

namespace {

// QRgb is laid out as 0xAARRGGBB. The alpha byte is FF because QImage::pixel reports pixels of an
// RGB32 image as opaque, and the tests compare whole values.
constexpr QRgb White = 0xFFFFFFFF;
constexpr QRgb Green = 0xFF00FF70; // red 0, green 255, blue 112
constexpr QRgb Blue = 0xFF0060FF;  // red 0, green 96, blue 255

// Builds the name Button1Click gives a report, so 17 yields "ZOV_RTF_InMemoryBitmap_17.doc". It is
// relative and therefore means a file in the current directory; both places must change together.
QString ReportName(int n) {
    return QStringLiteral("ZOV_RTF_InMemoryBitmap_%1.doc").arg(n);
}

// Copies the program's template into the current directory.
void PutTemplateHere() {
    // QFile::copy refuses to overwrite, so a template already present has to go first.
    QFile::remove(QStringLiteral("ZOV_RTF_InMemoryBitmap.rtf"));
    QVERIFY(QFile::copy(QStringLiteral(ZOV_DEMO_TEMPLATE),
                        QStringLiteral("ZOV_RTF_InMemoryBitmap.rtf")));
}

// A window whose message box and random numbers are under the test's control.
struct TTestForm {
    TForm1 Form;
    QStringList Messages;
    std::vector<int> Numbers{1234};
    size_t Next = 0;
    int Calculations = 0;

    TTestForm() {
        Form.ShowException = [this](const QString& m) { Messages << m; };
        // Hands out Numbers in turn and starts over at the end: with {17, 42, 17} a fourth click
        // would get 17 again. Numbers must not be empty, since its size is the divisor.
        Form.Random = [this] { return Numbers[Next++ % Numbers.size()]; };
        // A click reaches the dialog only when the template is missing. A test that expects this
        // puts its own function here; in the others qFatal ends the program instead of leaving it
        // waiting for a user.
        Form.RTFDialogExecute = [](QFileDialog&) -> QString {
            qFatal("the dialog is not expected here");
            return {};
        };
        // Taken by reference, so that the wrapper assigned below lands in the form's own function
        // list.
        auto& fn = Form.ZovUDFList1.Functions()[0];
        // Copied before OnCalculate is replaced; the wrapper would otherwise have nothing but
        // itself to call. The real picture is still produced, and Calculations tells how often a
        // run asked for it.
        auto original = fn.OnCalculate;
        fn.OnCalculate = [this, original](zov::TZovBaseReport* s, const zov::TZovUDFArgs& a,
                                          int32_t n, zov::TZovUDFResult r) {
            ++Calculations;
            original(s, a, n, r);
        };
    }
    void Click() { QTest::mouseClick(&Form.Button1, Qt::LeftButton); }
};

} // namespace

// Each slot builds its own form, so settings changed by a click don't reach the next test. Slots
// ending in _data supply the rows for the slot of the same name, which Qt Test runs once per row.
class Form1Test : public QObject {
    Q_OBJECT

private slots:
    void windowHasTheControlsAndSettings();
    void formCreateDrawsThePicture_data();
    void formCreateDrawsThePicture();
    void drawMemoryBitmapHandsTheWindowPictureOver();
    void makeRtfWritesTheReportWithThePictureAndOpensIt();
    void eachClickNamesANewFileAndReplacesAnExistingOne();
    void missingTemplateAsksTheDialog_data();
    void missingTemplateAsksTheDialog();
    void failingRunShowsTheMessage_data();
    void failingRunShowsTheMessage();
    void exitClosesTheWindow();
};

void Form1Test::windowHasTheControlsAndSettings() {
    TForm1 form;
    QCOMPARE(form.windowTitle(), QStringLiteral("Form1"));
    QCOMPARE(form.size(), QSize(476, 274));
    QCOMPARE(form.font().pixelSize(), 11);
    // Compares two palette roles instead of a fixed colour, since the actual button colour depends
    // on the platform's style.
    QCOMPARE(form.palette().color(QPalette::Window), form.palette().color(QPalette::Button));
    QCOMPARE(form.Image1.geometry(), QRect(24, 24, 273, 225));
    QCOMPARE(form.Button1.geometry(), QRect(320, 24, 137, 25));
    QCOMPARE(form.Button1.text(), QStringLiteral("Make RTF"));
    QCOMPARE(form.Button2.geometry(), QRect(320, 224, 137, 25));
    QCOMPARE(form.Button2.text(), QStringLiteral("Exit"));

    QCOMPARE(form.RTFDialog.windowTitle(), QStringLiteral("Where is ZOV_RTF_InMemoryBitmap.rtf ?"));
    // The constructor starts from "RTF|*.rtf"; this is the form NameFilters turns it into.
    QCOMPARE(form.RTFDialog.nameFilters(), QStringList{QStringLiteral("RTF (*.rtf)")});
    QCOMPARE(form.RTFDialog.fileMode(), QFileDialog::ExistingFile);

    const auto& r = form.ZovRTF1;
    QVERIFY(r.InFile() == u"ZOV_RTF_InMemoryBitmap.rtf");
    // Holds only until the first click that gets past the template check, which then sets a
    // numbered name.
    QVERIFY(r.OutFile() == u"outfile.doc");
    QVERIFY(r.TrueValue() == u"True" && r.FalseValue() == u"False");
    QCOMPARE(r.UDFList(), &form.ZovUDFList1);
    QVERIFY(!r.UnicodeByDefault());
    QCOMPARE(r.Charset(), uint8_t{1});
    QCOMPARE(r.Lang(), uint16_t{0});
    QVERIFY((r.Options() == zov::TZovRTFOptions{zov::eoGraphicsBinary, zov::eoDotAsColon}));
    QVERIFY(r.DisableControls());
    QCOMPARE(r.VarList().Count(), 0);

    QCOMPARE(form.ZovUDFList1.Count(), 1);
    const auto& fn = form.ZovUDFList1.Functions()[0];
    QVERIFY(fn.Name() == u"DrawMemoryBitmap");
    QCOMPARE(fn.ArgMinCount(), uint16_t{0});
    QCOMPARE(fn.ArgMaxCount(), uint16_t{0});
    QCOMPARE(fn.ResultType(), zov::udfrTPicture);
    QVERIFY(static_cast<bool>(fn.OnCalculate));
}

void Form1Test::formCreateDrawsThePicture_data() {
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QRgb>("colour");
    // The shapes cover their boxes with the right and bottom edges left out.
    QTest::newRow("corner") << QPoint(0, 0) << White;
    // The picture is 273 x 225, so this is its last pixel.
    QTest::newRow("far corner") << QPoint(272, 224) << White;
    // Probed at x 75 to stay clear of the rectangle, which covers everything from x 110 and y 90
    // on, up to its right and bottom edges.
    QTest::newRow("ellipse centre") << QPoint(75, 110) << Green;
    // The ellipse's box runs over x 40 to 179 and y 20 to 199. This row and the next take the two
    // sides of its left edge, so a shift of one pixel shows.
    QTest::newRow("ellipse left end") << QPoint(40, 110) << Green;
    QTest::newRow("left of the ellipse") << QPoint(39, 110) << White;
    QTest::newRow("ellipse top end") << QPoint(110, 20) << Green;
    QTest::newRow("above the ellipse") << QPoint(110, 19) << White;
    // Inside the ellipse's box but outside its curve: a filled box instead of an ellipse would
    // fail here.
    QTest::newRow("ellipse box corner") << QPoint(41, 21) << White;
    // The point belongs to both shapes, so blue proves that the rectangle is drawn second.
    QTest::newRow("rectangle over the ellipse") << QPoint(150, 150) << Blue;
    QTest::newRow("rectangle top left") << QPoint(110, 90) << Blue;
    // Last pixel of the rectangle; the two rows after it step one pixel out to the right and down.
    QTest::newRow("rectangle bottom right") << QPoint(199, 219) << Blue;
    QTest::newRow("right of the rectangle") << QPoint(200, 219) << White;
    QTest::newRow("below the rectangle") << QPoint(199, 220) << White;
    QTest::newRow("ellipse above the rectangle") << QPoint(110, 89) << Green;
}

void Form1Test::formCreateDrawsThePicture() {
    QFETCH(QPoint, at);
    QFETCH(QRgb, colour);
    TForm1 form;
    const QImage& picture = form.Image1.Picture();
    QCOMPARE(picture.size(), QSize(273, 225));
    QCOMPARE(picture.pixel(at), colour);
}

void Form1Test::drawMemoryBitmapHandsTheWindowPictureOver() {
    TForm1 form;
    zov::TZovPicture picture;
    // Calls the handler directly, without a report run. It ignores the sender and the arguments,
    // and the pointer to picture becomes the result slot it fills.
    form.ZovUDFList1Functions0Calculate(&form.ZovRTF1, {}, 0, &picture);
    QCOMPARE(picture.Kind(), zov::gkBitmap);
    QCOMPARE(picture.Width(), 273);
    QCOMPARE(picture.Height(), 225);
    const QImage& shown = form.Image1.Picture();
    int mismatches = 0;
    for (int y = 0; y < 225; ++y)
        for (int x = 0; x < 273; ++x) {
            QRgb c = shown.pixel(x, y);
            // Moves the channels from QRgb's order to red in the top byte and alpha in the lowest:
            // green 0xFF00FF70 becomes 0x00FF70FF.
            uint32_t rgba = (uint32_t(qRed(c)) << 24) | (qGreen(c) << 16) | (qBlue(c) << 8) | 0xFF;
            if (picture.Pixel(x, y) != rgba) ++mismatches;
        }
    QCOMPARE(mismatches, 0);
}

void Form1Test::makeRtfWritesTheReportWithThePictureAndOpensIt() {
    // Declared first and so destroyed last: the form and the opener are gone before the directory
    // is removed.
    TScratchCwd cwd;
    PutTemplateHere();
    TRecordingOpener opener;
    TTestForm t;
    t.Form.show();
    t.Click();

    QCOMPARE(t.Messages, QStringList{});
    QCOMPARE(t.Calculations, 1);
    QCOMPARE(opener.Calls().size(), size_t{1});
    QCOMPARE(opener.Calls()[0].FileName, ReportName(1234));
    // The window-show code Button1Click passes to ExecuteOpen.
    QCOMPARE(opener.Calls()[0].ShowCmd, 5);
    QVERIFY(t.Form.ZovRTF1.ExecuteSuccessful());
    // The exact list also shows that the run leaves no other file behind, hidden ones included.
    // The template sorts first because "." comes before "_".
    QCOMPARE(cwd.Entries(),
             (QStringList{QStringLiteral("ZOV_RTF_InMemoryBitmap.rtf"), ReportName(1234)}));

    const std::string rtf = ReadAll(ReportName(1234));
    QVERIFY(rtf.starts_with("{\\rtf"));
    // The call in the template must have been replaced by its result.
    QVERIFY(rtf.find("DrawMemoryBitmap()") == std::string::npos);
    QVERIFY(rtf.find("A green ellipse behind a blue rectangle on white.") != std::string::npos);

    const auto groups = PictureGroups(rtf);
    QCOMPARE(groups.size(), size_t{1});
    // Searched in the text because PictureGroups keeps only control words with a number, and this
    // one has none.
    QVERIFY(rtf.find("\\emfblip") != std::string::npos);
    const auto& w = groups[0].Words;
    // 273 x 225 pixels at 96 per inch, in the picture's units of 1/56.69 mm.
    QCOMPARE(w.at("picw"), 4095L);
    QCOMPARE(w.at("pich"), 3375L);
    QCOMPARE(w.at("picscalex"), 100L);
    QCOMPARE(w.at("picscaley"), 100L);
    // The form sets eoGraphicsBinary, so the data is expected as raw bytes after "\bin".
    QVERIFY(groups[0].BinBytes > 0);
}

void Form1Test::eachClickNamesANewFileAndReplacesAnExistingOne() {
    TScratchCwd cwd;
    PutTemplateHere();
    {
        // The first click draws 17 and must replace this file; the check for "{\rtf" would fail on
        // the old text.
        QFile old(ReportName(17));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older file of the same name");
    }
    TRecordingOpener opener;
    TTestForm t;
    t.Numbers = {17, 42, 17};
    // The third click returns to 17, this time over a report the program wrote itself.
    for (int i = 0; i < 3; ++i) {
        t.Click();
        const QString name = opener.Calls().back().FileName;
        const std::string rtf = ReadAll(name);
        QVERIFY2(rtf.starts_with("{\\rtf"), qPrintable(name));
        QCOMPARE(PictureGroups(rtf).size(), size_t{1});
    }
    QCOMPARE(t.Messages, QStringList{});
    QCOMPARE(opener.Calls().size(), size_t{3});
    QCOMPARE(opener.Calls()[0].FileName, ReportName(17));
    QCOMPARE(opener.Calls()[1].FileName, ReportName(42));
    QCOMPARE(opener.Calls()[2].FileName, ReportName(17));
    // Three clicks but two reports, since 17 was used twice.
    QCOMPARE(cwd.Entries(), (QStringList{QStringLiteral("ZOV_RTF_InMemoryBitmap.rtf"),
                                         ReportName(17), ReportName(42)}));
}

void Form1Test::missingTemplateAsksTheDialog_data() {
    QTest::addColumn<bool>("choose");
    QTest::newRow("cancelled") << false;
    QTest::newRow("chosen") << true;
}

void Form1Test::missingTemplateAsksTheDialog() {
    QFETCH(bool, choose);
    TScratchCwd cwd; // holds no template
    // Becomes the current directory on construction, so the template goes here and not into cwd.
    // It is destroyed before cwd, and the two restore the earlier directories in reverse order.
    TScratchCwd elsewhere;
    PutTemplateHere();
    const QString chosen = elsewhere.File(QStringLiteral("ZOV_RTF_InMemoryBitmap.rtf"));
    // Back to the empty directory, where the relative template name finds nothing.
    QDir::setCurrent(cwd.Path());
    TRecordingOpener opener;
    TTestForm t;
    int asked = 0;
    QFileDialog* shown = nullptr;
    t.Form.RTFDialogExecute = [&](QFileDialog& dialog) {
        ++asked;
        shown = &dialog;
        return choose ? chosen : QString();
    };
    t.Click();

    QCOMPARE(asked, 1);
    QCOMPARE(shown, &t.Form.RTFDialog);
    QCOMPARE(t.Messages, QStringList{});
    // An empty answer ends the click before any setting changes, so both file names keep the
    // values from the constructor.
    if (!choose) {
        QCOMPARE(cwd.Entries(), QStringList{});
        QCOMPARE(opener.Calls().size(), size_t{0});
        QCOMPARE(t.Calculations, 0);
        QVERIFY(t.Form.ZovRTF1.InFile() == u"ZOV_RTF_InMemoryBitmap.rtf");
        QVERIFY(t.Form.ZovRTF1.OutFile() == u"outfile.doc");
        return;
    }
    QCOMPARE(QString::fromStdU16String(t.Form.ZovRTF1.InFile()), chosen);
    // The template is read from the other directory, but the report's relative name places it in
    // the current one.
    QCOMPARE(cwd.Entries(), QStringList{ReportName(1234)});
    QCOMPARE(opener.Calls().size(), size_t{1});
    QCOMPARE(t.Calculations, 1);
    // The chosen template stays in use: the next click does not ask again.
    t.Click();
    QCOMPARE(asked, 1);
    QCOMPARE(opener.Calls().size(), size_t{2});
}

void Form1Test::failingRunShowsTheMessage_data() {
    QTest::addColumn<QByteArray>("templateBytes");
    QTest::addColumn<int>("openerResult");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("reportWritten");
    // Empty bytes keep the real template. The opener's 31 makes the run fail only after the report
    // is written, so the file stays.
    QTest::newRow("no application")
        << QByteArray() << 31
        << QStringLiteral("Failed to open report results. Error message: There "
                          "is no application associated with the given "
                          "filename extension.")
        << true;
    // Here the opener would answer 42, which counts as success, so the failure can come only from
    // the template. The run stops before a report exists or the opener is called.
    QTest::newRow("not RTF") << QByteArray("plain text, not a template") << 42
                             << QStringLiteral("Template is not RTF file.") << false;
}

void Form1Test::failingRunShowsTheMessage() {
    QFETCH(QByteArray, templateBytes);
    QFETCH(int, openerResult);
    QFETCH(QString, message);
    QFETCH(bool, reportWritten);
    TScratchCwd cwd;
    PutTemplateHere();
    if (!templateBytes.isEmpty()) {
        QFile f(QStringLiteral("ZOV_RTF_InMemoryBitmap.rtf"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(templateBytes);
    }
    TRecordingOpener opener(openerResult);
    TTestForm t;
    t.Click();

    QCOMPARE(t.Messages, QStringList{message});
    QVERIFY(!t.Form.ZovRTF1.ExecuteSuccessful());
    QCOMPARE(QString::fromStdU16String(t.Form.ZovRTF1.LastErrMsg()), message);
    QCOMPARE(QFile::exists(ReportName(1234)), reportWritten);
    QCOMPARE(opener.Calls().size(), size_t{reportWritten ? 1u : 0u});
    // The window is still usable: a later run with a working opener succeeds.
    if (reportWritten) {
        // Takes over from the first recorder. At the end of the block the default opener returns,
        // not the first recorder, so a click after it would reach the real one.
        TRecordingOpener working;
        t.Click();
        // Still the one message of the failed run.
        QCOMPARE(t.Messages.size(), 1);
        QVERIFY(t.Form.ZovRTF1.ExecuteSuccessful());
    }
}

void Form1Test::exitClosesTheWindow() {
    TForm1 form;
    form.show();
    // The click is sent once the window is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(&form.Button2, Qt::LeftButton);
    QVERIFY(!form.isVisible());
}

QTEST_MAIN(Form1Test)
#include "form1_test.moc"
