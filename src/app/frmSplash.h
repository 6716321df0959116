#pragma once
// The start-up splash: product name and version on a white frame. A key press or a click closes it.
#include <QWidget>

class QFrame;
class QLabel;

namespace kx {

class Logo;

class frmSplash : public QWidget {
    Q_OBJECT
public:
    frmSplash();

    QFrame* Frame1 = nullptr;
    Logo* Picture1 = nullptr;
    Logo* Picture2 = nullptr;
    QLabel* lblProductName = nullptr;
    QLabel* lblVersion = nullptr;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
};

} // namespace kx
