/*
 * Shows a frameless, always-on-top splash of fixed size, centred, with a white frame holding the
 * full and compact logos above the product name and the version from App(). It deletes itself on
 * close. Any key press, or a mouse press that reaches Frame1, closes it.
 */
#include "app/frmSplash.h"

#include "core/AppState.h"
#include "platform/CenterForm.h"
#include "app/ui/Logo.h"
#include "platform/PlainText.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace kx {

frmSplash::frmSplash()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName("frmSplash");
    // Strong focus lets the splash receive the key press that closes it.
    setFocusPolicy(Qt::StrongFocus);

    Frame1 = new QFrame(this);
    Frame1->setFrameShape(QFrame::NoFrame);
    Frame1->setAutoFillBackground(true);
    QPalette pal = Frame1->palette();
    pal.setColor(QPalette::Window, Qt::white);
    Frame1->setPalette(pal);
    // The window watches its own frame, so a press on the frame closes the splash without a
    // handler in Frame1.
    Frame1->installEventFilter(this);

    Picture1 = new Logo(Frame1);
    Picture2 = new Logo(Frame1, true);
    lblProductName = new QLabel("Toolkit", Frame1);
    QFont big = lblProductName->font();
    big.setBold(true);
    big.setPointSizeF(40);
    lblProductName->setFont(big);
    lblVersion = new QLabel("Version", Frame1);
    QFont large = lblVersion->font();
    large.setBold(true);
    large.setPointSizeF(16);
    lblVersion->setFont(large);

    auto* top = new QHBoxLayout;
    top->addWidget(Picture1);
    top->addStretch();
    top->addWidget(Picture2);
    auto* inner = new QVBoxLayout(Frame1);
    inner->setContentsMargins(28, 24, 28, 24);
    inner->addLayout(top);
    inner->addSpacing(18);
    inner->addWidget(lblProductName, 0, Qt::AlignHCenter);
    inner->addWidget(lblVersion, 0, Qt::AlignHCenter);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(Frame1);
    setFixedSize(440, 260);

    // The version text is replaced only after the layout is built, and the fixed size does not
    // follow it.
    lblVersion->setText("Version " + App().AppVersion);
    CenterForm(this);
    ShowLabelsAsWritten(*this);
}

void frmSplash::keyPressEvent(QKeyEvent* e)
{
    e->accept();
    close();
}

bool frmSplash::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == Frame1 && e->type() == QEvent::MouseButtonPress) {
        close();
        // Returning true consumes the press, so Frame1 never gets it.
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

} // namespace kx
