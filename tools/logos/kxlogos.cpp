// Draws the program's certificate logos as JPEG files: the maker's logo of the system certificate
// (logo.jpg, placed 200 x 38 points) and the approved service centre logo of the calibration
// certificate (logoa.jpg, 160 x 82 points), both in the mark of the program's main window.
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <cstdio>

namespace {

const QColor kRed(160, 20, 30);
const QColor kInk(40, 40, 40);
const QColor kGrey(110, 110, 110);

// The mark: a dark red disc with a white sweep, like a locator's signal arc.
void DrawMark(QPainter& p, const QRectF& disc)
{
    // s scales a mark designed on a 44-unit disc, so a 170 px disc gives s ≈ 3.86 and the outer
    // arc sits about 35 px inside the edge.
    const double s = disc.width() / 44.0;
    p.setPen(Qt::NoPen);
    p.setBrush(kRed);
    p.drawEllipse(disc);
    p.setPen(QPen(Qt::white, 4 * s, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt arc angles are in sixteenths of a degree, so both arcs run 120° counterclockwise from
    // 30°, forming an upward sweep from 30° to 150°.
    p.drawArc(disc.adjusted(9 * s, 9 * s, -9 * s, -9 * s), 30 * 16, 120 * 16);
    p.drawArc(disc.adjusted(16 * s, 16 * s, -16 * s, -16 * s), 30 * 16, 120 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(disc.center().x(), disc.center().y() + 8 * s), 3.5 * s, 3.5 * s);
}

QFont Font(double px, bool bold, int spacing = 100)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    // The pixel size is truncated to an int, so fractional sizes lose their fraction.
    f.setPixelSize(int(px));
    f.setBold(bold);
    // With percentage spacing, 100 is normal letter spacing and 108 widens it by 8%.
    f.setLetterSpacing(QFont::PercentageSpacing, spacing);
    return f;
}

QImage Canvas(int w, int h)
{
    // The format has no alpha and the white fill stands in for transparency, which JPEG cannot
    // hold.
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

QImage MakerLogo()
{
    // 1000 x 190 keeps the 200 x 38 placement ratio of about 5.26 to 1.
    QImage img = Canvas(1000, 190);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    DrawMark(p, QRectF(10, 10, 170, 170));
    p.setPen(kInk);
    p.setFont(Font(104, true, 108));
    // The name is bottom-aligned to y = 130, so the grey line below gets the band from 130 to 186.
    p.drawText(QRectF(210, 0, 790, 130), Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("KESTRIX"));
    p.setPen(kGrey);
    p.setFont(Font(38, false, 112));
    p.drawText(QRectF(214, 130, 786, 56), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("CABLE LOCATION SYSTEMS"));
    return img;
}

QImage CentreLogo()
{
    // 800 x 410 matches the 160 x 82 placement ratio of about 1.95 to 1.
    QImage img = Canvas(800, 410);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(QPen(kRed, 8));
    p.setBrush(Qt::NoBrush);
    // The 8 px pen is centred on a rectangle inset 8 px, so the border stroke stays inside the
    // canvas.
    p.drawRoundedRect(QRectF(8, 8, 784, 394), 36, 36);
    DrawMark(p, QRectF(40, 60, 180, 180));
    p.setPen(kInk);
    p.setFont(Font(100, true, 106));
    p.drawText(QRectF(245, 60, 540, 180), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("KESTRIX"));
    p.setPen(kRed);
    p.setFont(Font(44, true, 100));
    p.drawText(QRectF(20, 270, 760, 100), Qt::AlignCenter, QStringLiteral("APPROVED SERVICE CENTRE"));
    return img;
}

bool Save(const QImage& img, const QString& path)
{
    QImageWriter w(path, "jpeg");
    w.setQuality(92);
    if (w.write(img)) return true;
    std::fprintf(stderr, "kxlogos: %s: %s\n", qPrintable(path), qPrintable(w.errorString()));
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform lets this run without a display, and a platform the caller already
    // chose is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    // If logo.jpg cannot be written, the && stops logoa.jpg from being tried and the exit code is
    // 1.
    const bool ok = Save(MakerLogo(), out.filePath("logo.jpg")) && Save(CentreLogo(), out.filePath("logoa.jpg"));
    return ok ? 0 : 1;
}
