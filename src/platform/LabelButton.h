#pragma once
// The program's usual button: a label with a border and centred text that reacts to a click.
// A bordered one is a real button to the keyboard and to accessibility tools: Tab reaches it (a
// disabled one is passed over), it shows when it has the focus, Space and Enter press it, and it
// is a push button with a press action. Without a border it stays a caption that only the mouse
// clicks.
#include <QLabel>

namespace kx {

class LabelButton : public QLabel {
    Q_OBJECT
public:
    explicit LabelButton(const QString& text, QWidget* parent = nullptr, bool bordered = true);

    bool IsButton() const { return bordered_; }

public slots:
    // What a click does; nothing while disabled.
    void click();

signals:
    // A left click released over the label while it is enabled, a Space or Enter press while it
    // has the focus, or an accessibility tool's press.
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void UpdateLook();
    bool bordered_;
    bool pressed_ = false;
};

} // namespace kx
