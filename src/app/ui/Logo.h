#pragma once
// The product logo drawn in place of a picture file.
#include <QWidget>

namespace kx {

class Logo : public QWidget {
    Q_OBJECT
public:
    // Compact shows only the mark, without the name beside it.
    explicit Logo(QWidget* parent = nullptr, bool compact = false);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool compact_;
};

} // namespace kx
