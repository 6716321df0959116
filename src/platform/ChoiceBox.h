#pragma once
// A drop-down list whose entry is chosen on purpose, for lists where a choice does something
// (writes a file). QComboBox reports as activated every entry that the arrow keys, Page Up and
// Down, Home, End, typing or the wheel pass on the closed list; here they only move through it.
// Enter or Return on the closed list chooses the entry shown; Enter, Return or a click on an entry
// of the open list chooses that entry. Each choice is reported once.
#include <QComboBox>

namespace kx {

class ChoiceBox : public QComboBox {
    Q_OBJECT
public:
    explicit ChoiceBox(QWidget* parent = nullptr);

signals:
    // The user chose the entry at index (also for a program's activated).
    void chosen(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    bool moving_ = false; // the closed list is being moved through: activated is no choice
};

} // namespace kx
