#include "platform/services/Look.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace platform {

QColor clBtnFace() {
    return QApplication::palette().color(QPalette::Button);
}

QColor cl3DLight() {
    return QApplication::palette().color(QPalette::Midlight);
}

namespace {

// Where a family the windows were laid out for is missing, a face with the metrics of its
// nearest relative is asked for by name before fontconfig's general substitute: Liberation
// Sans has Arial's widths, close to the small system face's, where DejaVu Sans runs a good
// tenth wider and cuts texts off at the edges of their controls.
QStringList familiesFor(const QString& family) {
    if (family == QLatin1String("MS Sans Serif")) {
        return {family, QStringLiteral("Liberation Sans"), QStringLiteral("Arial")};
    }
    return {family};
}

} // namespace

QFont namedFont(const QString& family, int pixelHeight, bool bold) {
    QFont font(family);
    font.setFamilies(familiesFor(family));
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

void setControlColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, color);
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
}

void setWindowColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

} // namespace platform

#include <QScreen>

namespace platform {
void centerOnScreen(QWidget* window) {
    const QScreen* screen = window->screen() ? window->screen() : QApplication::primaryScreen();
    if (!screen) {
        return;
    }
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}
} // namespace platform
