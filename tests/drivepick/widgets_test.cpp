// The LED display, the bitmap buttons and the application dialog, offscreen.
//
// The LED's golden image: tests/drivepick/golden/led_rx40_asy.png. After a
// deliberate change of the font or the painting, regenerate it with
//   DRIVEPICK_WRITE_GOLDEN=1 build/dev/bin/drivepick_gui_tests --gtest_filter='MatrixStatic*'
// and look at the new image before committing it.
#include "drivepick/drivepick_texts.h"
#include "drivepick/gui/bitmap_button.h"
#include "drivepick/gui/drivepick_app.h"
#include "drivepick/gui/matrix_static.h"
#include "drivepick/gui/sel_application.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace drivepick;

namespace {

const QString kFont = QStringLiteral(":/drivepick/141.bmp");

std::unique_ptr<CMatrixStatic> MakeLed() {
    auto led = std::make_unique<CMatrixStatic>();
    led->SetGeometry(20, 1, 19, 27, 3, 3);
    led->SetBitmap(kFont);
    led->SetBackgroundColour(Qt::black);
    led->SetLitColour(QColor(0, 255, 50));
    led->SetUnlitColour(QColor(0, 103, 30));
    return led;
}

// The 22 x 30 cell of character `c` from the font, remapped by hand.
QImage ExpectedCell(char c, QRgb lit, QRgb unlit) {
    QImage font(kFont);
    const int k = c - 32;
    QImage cell = font.copy((k % 32) * 22, (k / 32) * 30, 22, 30).convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < cell.height(); ++y)
        for (int x = 0; x < cell.width(); ++x) {
            const QRgb p = cell.pixel(x, y) | 0xFF000000u;
            cell.setPixel(x, y,
                          p == CMatrixStatic::kFontLit     ? lit
                          : p == CMatrixStatic::kFontUnlit ? unlit
                                                           : qRgb(0, 0, 0));
        }
    return cell;
}

} // namespace

TEST(MatrixStaticTest, TheFontHasItsSizeAndOnlyItsThreeColours) {
    QImage font(kFont);
    ASSERT_FALSE(font.isNull());
    EXPECT_EQ(font.size(), QSize(704, 90));
    EXPECT_LE(font.colorCount(), 16);
    const QImage rgb = font.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb p = rgb.pixel(x, y) | 0xFF000000u;
            ASSERT_TRUE(p == CMatrixStatic::kFontLit || p == CMatrixStatic::kFontUnlit ||
                        p == CMatrixStatic::kFontBackground)
                << x << "," << y;
        }
}

TEST(MatrixStaticTest, PaintsEachCharacterCellByCellInItsColours) {
    auto led = MakeLed();
    led->SetUp(QString::fromStdString(*SeriesName(1))); // "RX40 Asy" padded to 21
    EXPECT_EQ(led->size(), QSize(448, 34));
    const QImage painted = led->RenderClient();
    ASSERT_EQ(painted.size(), QSize(440, 30));

    const std::string name = *SeriesName(1);
    for (int i = 0; i < 20; ++i) {
        const QImage expected = ExpectedCell(name[i], qRgb(0, 255, 50), qRgb(0, 103, 30));
        EXPECT_EQ(painted.copy(i * 22, 0, 22, 30), expected) << "cell " << i << " '" << name[i] << "'";
    }

    const QString golden = QStringLiteral(DRIVEPICK_GOLDEN_DIR "/led_rx40_asy.png");
    if (std::getenv("DRIVEPICK_WRITE_GOLDEN")) {
        ASSERT_TRUE(painted.save(golden));
    }
    QImage expected(golden);
    ASSERT_FALSE(expected.isNull()) << golden.toStdString();
    EXPECT_EQ(painted, expected.convertToFormat(QImage::Format_RGB32));

    // Red, the same text: the same cells in the other colours.
    led->SetLitColour(QColor(255, 60, 0));
    led->SetUnlitColour(QColor(103, 30, 0));
    EXPECT_EQ(led->RenderClient().copy(0, 0, 22, 30), ExpectedCell('R', qRgb(255, 60, 0), qRgb(103, 30, 0)));
}

TEST(MatrixStaticTest, OnlyTwentyCharactersShowAndCellsWithoutAGlyphStayBlank) {
    auto led = MakeLed();
    led->ShowText(QStringLiteral("ABCDEFGHIJKLMNOPQRST"));
    const QImage twenty = led->RenderClient();
    led->ShowText(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVW"));
    EXPECT_EQ(led->RenderClient(), twenty);

    // A control character and one above 127 keep their place, drawn as background.
    QImage black(22, 30, QImage::Format_RGB32);
    black.fill(Qt::black);
    led->ShowText(QString::fromUtf8("A\tB\xC3\xA9"
                                    "C"));
    const QImage odd = led->RenderClient();
    EXPECT_EQ(odd.copy(22, 0, 22, 30), black) << "tab";
    EXPECT_EQ(odd.copy(66, 0, 22, 30), black) << "e acute";
    EXPECT_EQ(odd.copy(88, 0, 22, 30), ExpectedCell('C', qRgb(0, 255, 50), qRgb(0, 103, 30)));

    // An empty text paints the background alone.
    led->ShowText(QString());
    QImage blank(440, 30, QImage::Format_RGB32);
    blank.fill(Qt::black);
    EXPECT_EQ(led->RenderClient(), blank);
}

TEST(MatrixStaticTest, TheSameTextTwiceRepaintsOnce) {
    auto led = MakeLed();
    led->SetUp(QStringLiteral("UnKnow"));
    led->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(led.get()));
    QTest::qWait(50);
    // A new text repaints; the same text again does not (the platform may add
    // paints of its own, so the first one is only waited for).
    const int before = led->PaintCount();
    led->ShowText(QStringLiteral("LF40 BR4"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return led->PaintCount() > before; }, 5000));
    QTest::qWait(100);
    const int afterNewText = led->PaintCount();
    led->ShowText(QStringLiteral("LF40 BR4"));
    QTest::qWait(200);
    EXPECT_EQ(led->PaintCount(), afterNewText);
    // A colour change repaints.
    led->SetLitColour(QColor(255, 60, 0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return led->PaintCount() > afterNewText; }, 5000));
}

TEST(BitmapButtonTest, EveryImageIsThereAtItsSizeAndAMissingOneIsAResourceError) {
    for (const char* name : {"CONNECT_BITMAP1", "CONNECT_BITMAP2", "CONNECT_BITMAP3", "ASY_BITMAP2",
                             "ASY_BITMAP3", "ASY_BITMAP4", "SYN_BITMAP2", "SYN_BITMAP3", "SYN_BITMAP4",
                             "EXIT_BITMAP2", "EXIT_BITMAP3", "A1_BITMAP2", "A1_BITMAP3", "A2_BITMAP2"}) {
        const QPixmap image = CBitmapButton::LoadBitmap(QLatin1String(name));
        EXPECT_EQ(image.size(), QSize(48, 48)) << name;
        EXPECT_LE(image.toImage().colorCount(), 16) << name;
    }
    // The looks differ where their roles do.
    auto pixels = [](const char* name) { return CBitmapButton::LoadBitmap(QLatin1String(name)).toImage(); };
    EXPECT_NE(pixels("CONNECT_BITMAP1"), pixels("CONNECT_BITMAP2"));
    EXPECT_NE(pixels("ASY_BITMAP2"), pixels("ASY_BITMAP3"));
    EXPECT_NE(pixels("ASY_BITMAP2"), pixels("ASY_BITMAP4"));

    CBitmapButton button;
    button.LoadBitmaps("ASY_BITMAP2", "ASY_BITMAP3", "ASY_BITMAP2");
    EXPECT_THROW(button.LoadBitmaps("ASY_BITMAP2", "NO_SUCH_BITMAP", "ASY_BITMAP2"), CResourceError);
    EXPECT_EQ(button.PressedName(), "ASY_BITMAP3"); // left as it was
}

TEST(BitmapButtonTest, PressedFocusedAndDisabledImages) {
    QWidget window;
    auto* button = new CBitmapButton(&window);
    button->LoadBitmaps("CONNECT_BITMAP1", "CONNECT_BITMAP3", "CONNECT_BITMAP1");
    button->SizeToContent();
    EXPECT_EQ(button->size(), QSize(48, 48));
    const QImage normal = CBitmapButton::LoadBitmap("CONNECT_BITMAP1").toImage();
    const QImage pressed = CBitmapButton::LoadBitmap("CONNECT_BITMAP3").toImage();
    EXPECT_EQ(button->CurrentImage().toImage(), normal);
    button->setDown(true);
    EXPECT_EQ(button->CurrentImage().toImage(), pressed);
    button->setEnabled(false);
    EXPECT_EQ(button->CurrentImage().toImage(), normal); // a disabled button shows its normal image
}

TEST(SelApplicationTest, A1A2EnterAndEscAndTheNumberLastsForTheProgram) {
    CDrivePickApp app("/usr/bin/DrivePick", {});
    EXPECT_EQ(app.SelectedApplication(), 1);
    auto run = [&](const std::function<void(CSel_Application&)>& act) {
        CSel_Application dialog(app);
        EXPECT_EQ(dialog.windowTitle(), "Select application");
        EXPECT_EQ(dialog.size(), QSize(240, 150));
        EXPECT_EQ(dialog.A1Button()->size(), QSize(48, 48));
        EXPECT_EQ(dialog.A2Button()->PressedName(), "A2_BITMAP2");
        QTimer::singleShot(0, &dialog, [&] { act(dialog); });
        return dialog.exec();
    };
    // Esc in the first run proceeds with application 1.
    EXPECT_EQ(run([](CSel_Application& d) { QTest::keyClick(&d, Qt::Key_Escape); }), QDialog::Rejected);
    EXPECT_EQ(app.SelectedApplication(), 1);
    EXPECT_EQ(run([](CSel_Application& d) { QTest::mouseClick(d.A2Button(), Qt::LeftButton); }),
              QDialog::Accepted);
    EXPECT_EQ(app.SelectedApplication(), 2);
    // Enter keeps the number chosen before.
    EXPECT_EQ(run([](CSel_Application& d) { QTest::keyClick(&d, Qt::Key_Return); }), QDialog::Accepted);
    EXPECT_EQ(app.SelectedApplication(), 2);
    EXPECT_EQ(run([](CSel_Application& d) { QTest::mouseClick(d.A1Button(), Qt::LeftButton); }),
              QDialog::Accepted);
    EXPECT_EQ(app.SelectedApplication(), 1);
}
