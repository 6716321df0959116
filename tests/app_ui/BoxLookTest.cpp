// Every box the program shows is drawn in the default style, whichever window owns it: a window's
// own look (a dark background, light text, flat buttons) never reaches the boxes it owns.
#include "UiTestSupport.h"

#include "app/frmAbout.h"
#include "app/frmMain.h"
#include "app/frmPaths.h"
#include "app/frmSplash.h"
#include "charts/frmPieByDayMode.h"
#include "charts/frmPieByDayModeTx.h"
#include "charts/frmPieByMonthMode2.h"
#include "charts/frmPieTx.h"
#include "common/PipeWatch.h"
#include "common/RealDialogs.h"
#include "core/Startup.h"
#include "export/frmMap.h"
#include "firmware/frmFWUpdate.h"
#include "link/frmTools.h"
#include "update/frmChangeLog.h"
#include "update/frmUpdate.h"
#include "views/ViewTestSupport.h"
#include "views/frmViewData.h"
#include "views/frmViewDataTx.h"

#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>

using namespace kx;

namespace {

// A box as drawn, and who owned it.
struct Box {
    QImage image;
    QRect text; // where its text lies in the image
    QWidget* owner = nullptr;
};

// The save failure of the pie windows, a box with an icon, a text and a button.
Box ShowBox()
{
    test::RealDialogServices real;
    test::DialogAnswerer user;
    Box box;
    user.steps = {[&box](QDialog* d) {
        box.image = d->grab().toImage();
        if (auto* label = d->findChild<QLabel*>("qt_msgbox_label"))
            box.text = QRect(label->mapTo(d, QPoint(0, 0)), label->size());
        d->reject();
    }};
    Svc().prompter->Message("The image could not be saved as /home/user/Images/pie.jpg:\nAccess denied.", "Save Image",
                            Icon::Warning);
    if (!user.seen.empty()) box.owner = user.seen[0].owner;
    return box;
}

double Luminance(QColor c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double Contrast(QColor a, QColor b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colours of a box's text: the background is the colour most of the text's area has; the text
// is the pixel that stands out most from it.
std::pair<QColor, QColor> TextAndBackground(const Box& box)
{
    std::map<QRgb, int> counts;
    const QRect area = box.text.intersected(box.image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) ++counts[box.image.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    for (const auto& [rgb, n] : counts)
        if (n > most) most = n, background = rgb;
    QColor text = QColor(background);
    for (const auto& [rgb, n] : counts)
        if (Contrast(QColor(rgb), QColor(background)) > Contrast(text, QColor(background))) text = QColor(rgb);
    return {text, QColor(background)};
}

class BoxLook : public ::testing::Test, public frmUpdate::Host {
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(InitProgramValues(QString(), &error)) << error.toStdString();
    }

    QString ServiceAddress() const override { return {}; }

    QString WriteFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = user.Home() + "/" + name;
        user.Write(path, bytes);
        return path;
    }

    // One window of every kind, made by its factory, with data where it shows some; locUser is the
    // user named by the locator's data.
    std::vector<std::pair<const char*, std::function<QWidget*()>>> Windows(const QByteArray& locUser = "Survey Team")
    {
        const QByteArray locIdentity = locUser + ",BRQ4,00099999";
        const kxtest::Lines locRecords = {kxtest::Loc("050323", "100000", '0'), kxtest::Loc("050323", "100001", '1'),
                                          kxtest::Loc("060323", "100000", '3')};
        const QByteArray txIdentity = "T,Bob,EVN,00001234";
        const kxtest::Lines txRecords = {kxtest::Tx("050323", "100000", '0'), kxtest::Tx("050323", "100000", '2'),
                                         kxtest::Tx("050323", "100500", '1')};
        const records::RecordStorePtr loc = kxtest::StoreOf(locIdentity, locRecords);
        const records::RecordStorePtr tx = kxtest::StoreOf(txIdentity, txRecords);
        const QString locPath = WriteFile("loc.kdf", kxtest::DataFileBytes(locIdentity, locRecords));
        const QString txPath = WriteFile("tx.kdf", kxtest::DataFileBytes(txIdentity, txRecords));
        const QDate day(2023, 3, 5);

        return {
            {"main", [] { return new frmMain; }},
            {"locator data view", [=] { return new frmViewData(nullptr, locPath); }},
            {"transmitter data view", [=] { return new frmViewDataTx(nullptr, txPath); }},
            {"locator month pie", [=] { return new frmPieByMonthMode2(loc, 0, 0, nullptr); }},
            {"locator day pie", [=] { return new frmPieByDayMode(loc, day, nullptr); }},
            {"transmitter month pie", [=] { return new frmPieTx(tx, 2023, 3, nullptr); }},
            {"transmitter day pie", [=] { return new frmPieByDayModeTx(tx, day, nullptr); }},
            {"map", [] { return new frmMap; }},
            {"tools", [] { return new frmTools; }},
            {"firmware", [] { return new frmFWUpdate; }},
            {"firmware about", [] { return new frmAboutP(nullptr); }},
            {"update", [this] { return new frmUpdate(*this); }},
            {"change log", [this] { return new frmChangeLog(user.AppData()); }},
            {"about", [] { return new frmAbout; }},
            {"splash", [] { return new frmSplash; }},
            {"file locations", [] { return new frmPaths; }},
        };
    }

    test::FreshUser user;
    TestServices svc;
};

TEST_F(BoxLook, EveryWindowsBoxIsDrawnInTheDefaultStyle)
{
    // The box of no window: the default style, dark text on a light box.
    const Box plain = ShowBox();
    ASSERT_FALSE(plain.image.isNull());
    ASSERT_EQ(plain.owner, nullptr);
    ASSERT_FALSE(plain.text.isEmpty());
    const auto [plainText, plainBack] = TextAndBackground(plain);
    EXPECT_GE(Contrast(plainText, plainBack), 7.0) << qPrintable(plainText.name()) << " on " << qPrintable(plainBack.name());

    const auto windows = Windows();
    for (const auto& [kind, make] : windows) {
        SCOPED_TRACE(kind);
        std::unique_ptr<QWidget> window(make());
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        if (auto* view = qobject_cast<frmViewBase*>(window.get())) {
            ASSERT_TRUE(QTest::qWaitFor([view] { return view->Ready(); }));
        }
        const Box box = ShowBox();
        EXPECT_EQ(box.owner, window.get());
        ASSERT_FALSE(box.image.isNull());
        const auto [text, back] = TextAndBackground(box);
        EXPECT_GE(Contrast(text, back), 7.0) << qPrintable(text.name()) << " on " << qPrintable(back.name());
        // Nothing of the window's look: the box is drawn exactly as the box of no window.
        EXPECT_TRUE(box.image == plain.image);
        window->close();
    }
}

// Boxes and labels show their text as written. A file name, a user name or a device's reply that
// looks like HTML is never read as HTML, whose pictures name files to load: a named pipe among them
// would hang the program.
TEST_F(BoxLook, EveryBoxAndLabelShowsItsTextAsWritten)
{
    QTemporaryDir pipes;
    test::PipeWatch boxPipe(pipes.filePath("box")), userPipe(pipes.filePath("user"));
    ASSERT_TRUE(boxPipe.Made() && userPipe.Made());

    const QString boxText = "The file '<b>site</b><img src=\"" + boxPipe.Path() + "\">.kdf' is not a Kestrix data file.";
    QString shown;
    Qt::TextFormat format = Qt::AutoText;
    {
        test::RealDialogServices real;
        test::DialogAnswerer answerer;
        answerer.steps = {[&](QDialog* d) {
            if (auto* label = d->findChild<QLabel*>("qt_msgbox_label")) {
                shown = label->text();
                format = label->textFormat();
            }
            d->grab(); // laid out and drawn: whatever the text names would be loaded by now
            d->accept();
        }};
        Svc().prompter->Message(boxText, "Open", Icon::Warning);
    }
    EXPECT_EQ(shown, boxText);
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_FALSE(boxPipe.Opened());

    // A device's user name has 32 characters: room for a picture named from the working folder.
    struct WorkingFolderBack {
        QString path = QDir::currentPath();
        ~WorkingFolderBack() { QDir::setCurrent(path); }
    } back;
    ASSERT_TRUE(QDir::setCurrent(pipes.path()));
    const QByteArray user = "<b>Team<img src=" + userPipe.RelativePath().toUtf8() + ">";
    bool userShown = false;
    for (const auto& [kind, make] : Windows(user)) {
        SCOPED_TRACE(kind);
        std::unique_ptr<QWidget> window(make());
        window->show();
        if (auto* view = qobject_cast<frmViewBase*>(window.get())) {
            ASSERT_TRUE(QTest::qWaitFor([view] { return view->Ready(); }));
        }
        window->grab();
        for (QLabel* label : window->findChildren<QLabel*>()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText)
                << label->objectName().toStdString() << ": " << label->text().toStdString();
            userShown = userShown || label->text() == QString::fromUtf8(user);
        }
        window->close();
    }
    EXPECT_TRUE(userShown);
    EXPECT_FALSE(userPipe.Opened());
}

} // namespace
