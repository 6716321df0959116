#pragma once
// "About Kestrix Toolkit": the program version, the connected device's firmware version, the
// carried firmware image's version and a link to the maker's support page (Maker().supportPage).
#include <QWidget>

class QLabel;

namespace kx {

class LabelButton;
class Logo;

class frmAbout : public QWidget {
    Q_OBJECT
public:
    // Owned by the main window; closing it unloads it, so the next opening reads the values anew.
    explicit frmAbout(QWidget* owner = nullptr);

    Logo* Picture1 = nullptr;
    Logo* Picture2 = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblFVersion = nullptr;
    // The version of the firmware image the program carries, or that it carries none.
    QLabel* lblCarriedFirmware = nullptr;
    LabelButton* lblSupport = nullptr;

private:
    void Load();
};

} // namespace kx
