#pragma once
// A filled circle whose colour tells the state of the device link.
#include <QColor>
#include <QWidget>

namespace kx {

// A colour written as &HBBGGRR: red in the low byte.
QColor BgrColor(quint32 bbggrr);

class LampShape : public QWidget {
    Q_OBJECT
public:
    explicit LampShape(QWidget* parent = nullptr);
    QColor fillColor() const { return fill_; }
    void setFillColor(const QColor& c);
    QSize sizeHint() const override { return {22, 22}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor fill_ = Qt::red;
};

} // namespace kx
