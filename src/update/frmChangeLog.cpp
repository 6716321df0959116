#include "update/frmChangeLog.h"

#include "platform/CenterForm.h"
#include "platform/LabelButton.h"

#include "update/WebRequest.h"
#include "update/frmUpdate.h"
#include "platform/Services.h"
#include "platform/PlainText.h"
#include "core/SettingsFile.h"

#include <QDir>
#include <QStringDecoder>
#include <QTextDocument>
#include <QTextBrowser>
#include <QUrl>

#include <algorithm>

namespace kx {

frmChangeLog::frmChangeLog(const QString& appDataFolder)
    : QWidget(nullptr, Qt::Window), pagePath_(appDataFolder + "/changelog.html")
{
    setObjectName(QStringLiteral("frmChangeLog"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("ChangeLog"));
    resize(9255 / 15, 6855 / 15);
    WebBrowser1 = new QTextBrowser(this);
    WebBrowser1->move(240 / 15, 240 / 15);
    // Pages of the web leave for the user's browser; the installed page and its anchors stay here.
    WebBrowser1->setOpenLinks(false);
    connect(WebBrowser1, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (url.scheme() == "http" || url.scheme() == "https") {
            if (WebRequest::IsAllowedUrl(url)) Svc().shell->Open(url.toString());
        } else if (url.isRelative() && url.path().isEmpty() && !url.fragment().isEmpty()) {
            WebBrowser1->scrollToAnchor(url.fragment());
        }
    });
    lblExit = new LabelButton(QStringLiteral("Exit"), this);
    lblExit->resize(1095 / 15, 255 / 15);
    connect(lblExit, &LabelButton::clicked, this, &frmChangeLog::CloseChangeLog);
    LoadChangeLog();
    CenterForm(this);
    ShowLabelsAsWritten(*this);
}

void frmChangeLog::LoadChangeLog()
{
    // Read by the program, not by the browser's own loader: a pipe or device put there would block
    // it or never end, so one that is no regular file within its bound counts as missing.
    const SettingsFileRead page = ReadSettingsFile(pagePath_, kSettingsTextLimit);
    if (page.Read()) {
        WebBrowser1->document()->setBaseUrl(QUrl::fromLocalFile(pagePath_));
        WebBrowser1->setHtml(QStringDecoder::decoderForHtml(page.bytes).decode(page.bytes));
        return;
    }
    WebBrowser1->setPlainText("The change log page " + QDir::toNativeSeparators(pagePath_) + " is missing.");
}

void frmChangeLog::LayoutChangeLog()
{
    // The page fills the window; Exit keeps to the bottom right corner.
    constexpr int margin = 16;
    const int w = width();
    const int h = height();
    lblExit->move(std::max(0, w - margin - lblExit->width()), std::max(0, h - margin / 2 - lblExit->height()));
    WebBrowser1->resize(std::max(0, w - 2 * margin), std::max(0, lblExit->y() - margin / 2 - margin));
    WebBrowser1->setFocus();
}

void frmChangeLog::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    LayoutChangeLog();
}

void frmChangeLog::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    LayoutChangeLog();
}

} // namespace kx
