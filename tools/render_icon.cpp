// Renders an SVG drawing as a square PNG icon for the desktop: render_icon DRAWING.svg SIZE OUTPUT.png. The
// drawing keeps its proportions, centred on a transparent square.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "Gebruik: render_icon LOGO.svg GROOTTE UITVOER.png\n");
        return 2;
    }
    QGuiApplication application(argc, argv);
    QSvgRenderer logo(QString::fromLocal8Bit(argv[1]));
    const int size = std::atoi(argv[2]);
    if (!logo.isValid() || size <= 0) {
        std::fprintf(stderr, "render_icon: kan %s niet als icoon van %s pixels tekenen\n", argv[1], argv[2]);
        return 1;
    }
    QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QSizeF shape = logo.defaultSize();
    shape.scale(size, size, Qt::KeepAspectRatio);
    const QRectF target((size - shape.width()) / 2, (size - shape.height()) / 2, shape.width(), shape.height());
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    logo.render(&painter, target);
    painter.end();
    if (!icon.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        std::fprintf(stderr, "render_icon: kan %s niet schrijven\n", argv[3]);
        return 1;
    }
    return 0;
}
