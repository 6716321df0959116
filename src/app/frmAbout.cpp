/*
 * Builds a small white About window that shows the toolkit version, the connected device's
 * firmware reply, the version of the carried firmware image and a Support button. The constructor
 * creates the widgets, lays them out in a logo row, a title, a three-row grid and a button row,
 * then calls Load once to fill the labels from App(). The window deletes itself when closed, so
 * its values are read only when it is built.
 */
#include "app/frmAbout.h"

#include "core/AppState.h"
#include "core/MakerDetails.h"
#include "platform/LabelButton.h"
#include "app/ui/Logo.h"
#include "platform/Services.h"
#include "platform/PlainText.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kx {

namespace {
// Uses the label's inherited font made bold; a points value of 0 or less keeps the inherited size,
// while 16 gives the 16-point title.
QLabel* BoldLabel(const QString& text, QWidget* parent, qreal points = 0)
{
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    if (points > 0) f.setPointSizeF(points);
    l->setFont(f);
    return l;
}
} // namespace

frmAbout::frmAbout(QWidget* owner) : QWidget(owner, Qt::Window)
{
    // Closing destroys the window, so the next opening builds a new one and Load reads the current
    // values again.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName("frmAbout");
    setWindowTitle("About Kestrix Toolkit");
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    Picture1 = new Logo(this);
    Picture2 = new Logo(this, true);
    lblVersion = new QLabel(this);
    lblFVersion = new QLabel(this);
    lblFVersion->setWordWrap(true);
    // Lets the user select the device's reply and copy it.
    lblFVersion->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblCarriedFirmware = new QLabel(this);
    lblSupport = new LabelButton("Support", this);
    lblSupport->setFixedWidth(110);

    auto* top = new QHBoxLayout;
    top->addWidget(Picture1);
    top->addStretch();
    top->addWidget(Picture2);

    auto* grid = new QGridLayout;
    grid->addWidget(BoldLabel("Toolkit Version:", this), 0, 0);
    grid->addWidget(lblVersion, 0, 1);
    // AlignTop keeps the caption beside the first line when the wrapped firmware reply takes
    // several lines.
    grid->addWidget(BoldLabel("Firmware Version:", this), 1, 0, Qt::AlignTop);
    grid->addWidget(lblFVersion, 1, 1);
    grid->addWidget(BoldLabel("Carried Firmware:", this), 2, 0);
    grid->addWidget(lblCarriedFirmware, 2, 1);
    // Only the value column takes spare width, so the captions stay at their natural width.
    grid->setColumnStretch(1, 1);
    grid->setHorizontalSpacing(12);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(lblSupport);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(12);
    v->addLayout(top);
    v->addWidget(BoldLabel("Kestrix Toolkit", this, 16));
    v->addLayout(grid);
    v->addStretch();
    v->addLayout(bottom);
    setFixedWidth(420);

    // The lambda captures nothing and reads Maker().supportPage at each click, not once at build
    // time.
    connect(lblSupport, &LabelButton::clicked, this, [] { OpenWithDesktop(Maker().supportPage); });
    Load();
    ShowLabelsAsWritten(*this);
}

void frmAbout::Load()
{
    // Each value is read once from App(); an empty firmware reply or carried version is replaced
    // by a sentence, so no row is ever left blank.
    lblVersion->setText(App().AppVersion);
    const QString& reply = App().FirmwareVersionReply;
    lblFVersion->setText(reply.isEmpty() ? QStringLiteral("Please connect to a device and reopen this box") : reply);
    const QString& carried = App().EmbeddedFirmwareVersion;
    lblCarriedFirmware->setText(carried.isEmpty() ? QStringLiteral("No firmware image is carried") : carried);
}

} // namespace kx
