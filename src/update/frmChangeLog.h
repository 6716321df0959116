#pragma once
// "ChangeLog": the change log page installed with the program ("changelog.html" in AppDataFolder).
#include <QWidget>

class QTextBrowser;

namespace kx {

class LabelButton;

class frmChangeLog : public QWidget {
    Q_OBJECT
public:
    // No owner; closing it unloads it, so the next opening reads the page anew.
    explicit frmChangeLog(const QString& appDataFolder);

    QString PagePath() const { return pagePath_; }

    QTextBrowser* WebBrowser1 = nullptr;
    LabelButton* lblExit = nullptr;

    void LoadChangeLog();
    void CloseChangeLog() { close(); }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void LayoutChangeLog();
    QString pagePath_;
};

} // namespace kx
