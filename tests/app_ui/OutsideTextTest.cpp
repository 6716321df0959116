// Text from outside the program reaches the real boxes and labels as written. A data file's name
// and what a device reports may look like HTML, whose pictures name files to load; a named pipe
// among those would hang the program for good.
#include "app_link/AppEndToEnd.h"

#include "common/Files.h"
#include "common/PipeWatch.h"
#include "common/RealDialogs.h"

#include <QTemporaryDir>

#include <vector>

using kx::test::DialogAnswerer;
using kx::test::PipeWatch;
using kxtest::WaitFor;

namespace {

class OutsideText : public kxtest::AppEndToEndTest {
protected:
    // A box's step: notes how the box shows its text, draws it (so that anything its text names
    // would be loaded by now), then presses button.
    DialogAnswerer::Step Look(QMessageBox::StandardButton button)
    {
        return [this, button](QDialog* d) {
            if (auto* label = d->findChild<QLabel*>("qt_msgbox_label")) {
                texts << label->text();
                formats.push_back(label->textFormat());
            }
            d->grab();
            DialogAnswerer::Press(button)(d);
        };
    }
    void ExpectShownAsWritten(const QStringList& expected)
    {
        EXPECT_EQ(texts, expected);
        for (Qt::TextFormat f : formats) EXPECT_EQ(f, Qt::PlainText);
    }

    QTemporaryDir pipes;
    kx::test::RealDialogServices real;
    DialogAnswerer user;
    QStringList texts;
    std::vector<Qt::TextFormat> formats;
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
    user.steps = {Look(QMessageBox::Ok)};
    StartProgram(file);
    ASSERT_TRUE(WaitFor([this] { return user.Boxes() == 1; }));
    user.steps = {DialogAnswerer::Choose(file), Look(QMessageBox::Ok)};
    Click(W().lblOpenExistingFile);
    ASSERT_TRUE(WaitFor([this] { return user.Boxes() == 2; }));
    ExpectShownAsWritten({refused, refused});
    EXPECT_FALSE(pipe.Opened());
}

// A device's model and serial number are eight characters each: room for markup, if not for a
// picture.
TEST_F(OutsideText, DeviceIdentityLikeHtmlIsShownAsWritten)
{
    kxtest::SimConfig c = Device("<b>ARQ4");
    c.serial = "<i>00123";
    AddDevice(c);
    user.steps = {Look(QMessageBox::Yes)};
    Scan();
    ASSERT_TRUE(WaitPhase(kxtest::Phase::Connected));
    ExpectShownAsWritten({"Device type <b>ARQ4, Serial Number <i>00123. Use this connection?"});
    EXPECT_EQ(W().lblModel->text(), "<b>ARQ4");
    EXPECT_EQ(W().lblSerialNo->text(), "<i>00123");
    for (QLabel* l : {W().lblModel, W().lblSerialNo}) EXPECT_EQ(l->textFormat(), Qt::PlainText);
}

} // namespace
