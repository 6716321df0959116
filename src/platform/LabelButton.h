#pragma once
// The program's usual button: a label with a border and centred text that reacts to a click.
#include <QLabel>

namespace kx {

class LabelButton : public QLabel {
    Q_OBJECT
public:
    explicit LabelButton(const QString& text, QWidget* parent = nullptr, bool bordered = true);

signals:
    // A left click released over the label while it is enabled.
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void UpdateLook();
    bool bordered_;
    bool pressed_ = false;
};

} // namespace kx
