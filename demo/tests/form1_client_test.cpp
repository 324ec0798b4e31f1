// The report that "Make RTF" writes, printed by LibreOffice: the window's picture must show
// with its green ellipse and blue rectangle where the window drew them.
#include "demo_test_support.h"
#include "support/page_pixels.h"
#include "unit1.h"

#include <QFile>
#include <QtTest>

#include <cmath>
#include <stdexcept>

using namespace zov::demo;
using namespace zov::demo::test;
using zov::test::TPagePixels;
using zov::test::TPixelRect;
using zov::test::TRgb;

namespace {

constexpr TRgb White{255, 255, 255};
constexpr TRgb Green{0, 255, 112};
constexpr TRgb Blue{0, 96, 255};

TPixelRect Union(const TPixelRect& a, const TPixelRect& b) {
    if (a.Empty()) return b;
    if (b.Empty()) return a;
    return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
            std::max(a.Bottom, b.Bottom)};
}

} // namespace

class Form1ClientTest : public QObject {
    Q_OBJECT

private slots:
    void reportShowsTheWindowPicture();
};

void Form1ClientTest::reportShowsTheWindowPicture() {
    TScratchCwd cwd;
    QVERIFY(QFile::copy(QStringLiteral(ZOV_DEMO_TEMPLATE),
                        QStringLiteral("ZOV_RTF_InMemoryBitmap.rtf")));
    TRecordingOpener opener;
    TForm1 form;
    QStringList messages;
    form.ShowException = [&](const QString& m) { messages << m; };
    form.Random = [] { return 7; };
    QTest::mouseClick(&form.Button1, Qt::LeftButton);
    QCOMPARE(messages, QStringList{});
    QCOMPARE(opener.Calls().size(), size_t{1});

    TPagePixels page;
    try {
        page = zov::test::RenderRtfFirstPage(cwd.File(opener.Calls()[0].FileName).toStdString(),
                                             cwd.Path().toStdString());
    } catch (const std::runtime_error& e) {
        QFAIL(e.what());
    }

    // The box around the green and blue pixels is the box of the two shapes: in the window's
    // picture x 40 to 199 and y 20 to 219.
    const TPixelRect shapes = Union(page.BoundsOf(Green), page.BoundsOf(Blue));
    const QString size = QStringLiteral("shapes %1 x %2").arg(shapes.Width()).arg(shapes.Height());
    QVERIFY2(!shapes.Empty(), "neither green nor blue on the page");
    // Printed at 96 dots per inch the picture keeps its pixels, give or take a border pixel.
    QVERIFY2(std::abs(shapes.Width() - 160) <= 3 && std::abs(shapes.Height() - 200) <= 3,
             qPrintable(size));

    // Regions in the window picture's pixels, mapped onto the printed box.
    const double sx = shapes.Width() / 160.0, sy = shapes.Height() / 200.0;
    auto onPage = [&](int left, int top, int right, int bottom) {
        return TPixelRect{shapes.Left + int((left - 40) * sx), shapes.Top + int((top - 20) * sy),
                          shapes.Left + int((right - 40) * sx),
                          shapes.Top + int((bottom - 20) * sy)};
    };
    struct TRegion {
        const char* name;
        int left, top, right, bottom;
        TRgb colour;
    };
    const TRegion regions[] = {
        {"ellipse left of the rectangle", 50, 70, 100, 150, Green},
        {"rectangle", 115, 95, 195, 215, Blue},
        {"right of the ellipse, above the rectangle", 185, 22, 198, 85, White},
        {"below the ellipse, left of the rectangle", 42, 205, 100, 218, White},
    };
    for (const auto& r : regions) {
        const TRgb seen = page.DominantColor(onPage(r.left, r.top, r.right, r.bottom));
        QVERIFY2(zov::test::IsNear(seen, r.colour),
                 qPrintable(QStringLiteral("%1: %2").arg(r.name).arg(
                     QString::fromStdString(zov::test::ToString(seen)))));
    }
}

QTEST_MAIN(Form1ClientTest)
#include "form1_client_test.moc"
