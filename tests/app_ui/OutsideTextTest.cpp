// Text from outside the program reaches the real boxes and labels as written. A data file's name
// and what a device reports may look like HTML, whose pictures name files to load; a named pipe
// among those would hang the program for good.
#include "app_link/AppEndToEnd.h"

#include "charts/frmPieByMonthMode2.h"
#include "common/Files.h"
#include "common/PipeWatch.h"
#include "common/RealDialogs.h"
#include "core/AppState.h"
#include "app/MainTransfer.h"
#include "views/frmViewData.h"

#include <QDir>
#include <QTemporaryDir>

#include <vector>

using kx::test::DialogAnswerer;
using kx::test::PipeWatch;
using kxtest::WaitFor;

namespace {

class OutsideText : public kxtest::AppEndToEndTest {
protected:
    QTemporaryDir pipes;
    kx::test::RealDialogServices real;
    DialogAnswerer user;
    kx::test::BoxesSeen boxes;
};

// "&#47;" is a slash to HTML, so a file's name can name any path.
TEST_F(OutsideText, DataFileNamedLikeHtmlIsNamedAsWritten)
{
    PipeWatch pipe(pipes.filePath("pipe"));
    ASSERT_TRUE(pipe.Made());
    const QString name = "<img src=" + pipe.Path().replace('/', "&#47;") + ">.kdf";
    const QString file = pipes.filePath(name);
    ASSERT_TRUE(kx::test::WriteAll(file, "<b>not</b> a data file\r\n"));
    const QString refused =
        "The file '" + name + "' is not a Kestrix data file: its first line is not the identity line of a device.";

    // Named on the command line, then chosen with Open.
    user.steps = {boxes.Look(QMessageBox::Ok)};
    StartProgram(file);
    ASSERT_TRUE(WaitFor([this] { return user.Boxes() == 1; }));
    user.steps = {DialogAnswerer::Choose(file), boxes.Look(QMessageBox::Ok)};
    Click(W().lblOpenExistingFile);
    ASSERT_TRUE(WaitFor([this] { return user.Boxes() == 2; }));
    boxes.ExpectShownAsWritten({refused, refused});
    EXPECT_FALSE(pipe.Opened());
}

// A device's model and serial number are eight characters each: room for markup, if not for a
// picture.
TEST_F(OutsideText, DeviceIdentityLikeHtmlIsShownAsWritten)
{
    kxtest::SimConfig c = Device("<b>ARQ4");
    c.serial = "<i>00123";
    AddDevice(c);
    user.steps = {boxes.Look(QMessageBox::Yes)};
    Scan();
    ASSERT_TRUE(WaitPhase(kxtest::Phase::Connected));
    boxes.ExpectShownAsWritten({"Device type <b>ARQ4, Serial Number <i>00123. Use this connection?"});
    EXPECT_EQ(W().lblModel->text(), "<b>ARQ4");
    EXPECT_EQ(W().lblSerialNo->text(), "<i>00123");
    for (QLabel* l : {W().lblModel, W().lblSerialNo}) EXPECT_EQ(l->textFormat(), Qt::PlainText);
}

// Every save the program offers asks about replacing in the program's plain box, about the file it
// writes: the dialog's own box would read the data file's name as HTML. The second CSV, KML and
// chart image of a data file named like a picture of a named pipe, whose user is named like one too
// (the chart's name carries the user).
TEST_F(OutsideText, EverySaveAsksAboutReplacingInThePlainBox)
{
    PipeWatch pipe(pipes.filePath("pipe"));
    ASSERT_TRUE(pipe.Made());
    struct WorkingFolderBack {
        QString path = QDir::currentPath();
        ~WorkingFolderBack() { QDir::setCurrent(path); }
    } back;
    ASSERT_TRUE(QDir::setCurrent(pipes.path())); // the user's name names the pipe from here
    const QString base = "<img src=" + pipe.Path().replace('/', "&#47;") + ">";
    const QString name = base + ".kdf";
    QTemporaryDir data;
    const QString file = data.filePath(name);
    QByteArray bytes = "<img src=pipe>,ARQ4,10012345\r\n";
    for (const char* time : {"100000", "100001", "100002"})
        bytes += "030219" + QByteArray(time) + "0115255112300+12-05P5130.12000N00007.50000W00\r\n";
    ASSERT_TRUE(kx::test::WriteAll(file, bytes + "\x1A\r\n"));

    StartProgram(file);
    const auto view = [this] { return qobject_cast<kx::frmViewData*>(program->Transfer().DataView()); };
    ASSERT_TRUE(WaitFor([&] { return view() && view()->Ready(); }, 30000));
    ASSERT_TRUE(W().lblExportCSV->isEnabled() && W().lblExportKML->isEnabled());
    const auto replace = [](const QString& path) { return path + " already exists.\nDo you want to replace it?"; };
    QStringList questions;

    // CSV and KML: the first export writes, the second asks first.
    struct Save {
        QWidget* button;
        QString target;
    };
    const std::vector<Save> exports = {
        {W().lblExportCSV, QDir::cleanPath(kx::App().CSVPath) + "/" + name + ".csv"},
        {W().lblExportKML, QDir::cleanPath(kx::App().KMLPath) + "/kml/" + base + ".kml"},
    };
    for (const Save& save : exports) {
        const int before = user.Boxes();
        user.steps = {DialogAnswerer::AcceptProposed(), boxes.Look(QMessageBox::Ok)};
        Click(save.button);
        ASSERT_TRUE(WaitFor([&] { return user.Boxes() == before + 1; }, 30000));
        ASSERT_TRUE(QFileInfo::exists(save.target)) << save.target.toStdString();
        user.steps = {DialogAnswerer::AcceptProposed(), boxes.Look(QMessageBox::Yes), boxes.Look(QMessageBox::Ok)};
        Click(save.button);
        ASSERT_TRUE(WaitFor([&] { return user.Boxes() == before + 3; }, 30000));
        questions << replace(save.target);
    }

    // The chart image, from the data view's month pie.
    view()->Pie()->click();
    kx::frmPieByMonthMode2* chart = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* c = qobject_cast<kx::frmPieByMonthMode2*>(w); c && c->isVisible()) chart = c;
        return chart != nullptr;
    }));
    user.steps = {DialogAnswerer::AcceptProposed()};
    chart->SaveChartImage();
    const QStringList images = QDir(kx::App().ImagesPath).entryList(QDir::Files);
    ASSERT_EQ(images.size(), 1);
    EXPECT_TRUE(images[0].contains("<img src=pipe>")) << images[0].toStdString();
    const QString image = QDir(kx::App().ImagesPath).absoluteFilePath(images[0]);
    user.steps = {DialogAnswerer::AcceptProposed(), boxes.Look(QMessageBox::Yes)};
    chart->SaveChartImage();
    questions << replace(image);

    QStringList asked;
    for (const QString& t : boxes.texts)
        if (t.contains("already exists")) asked << t;
    EXPECT_EQ(asked, questions);
    boxes.ExpectAllPlain();
    for (const auto& seen : user.seen) EXPECT_FALSE(seen.confirmsOverwrite);
    EXPECT_FALSE(pipe.Opened());
}

} // namespace
