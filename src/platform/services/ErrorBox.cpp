#include "platform/services/ErrorBox.h"

#include "platform/core/Error.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

#include <cstdio>
#include <new>

namespace platform {

QString titleOfProgramFile(const QString& programFilePath) {
    QString title = QFileInfo(programFilePath).fileName();
    const qsizetype firstStop = title.indexOf(QLatin1Char('.'));
    if (firstStop >= 0)
        title.truncate(firstStop);
    return title.left(1) + title.mid(1).toLower();
}

QString applicationTitle() {
    return titleOfProgramFile(QCoreApplication::applicationFilePath());
}

QString errorBoxText(const QString& message) {
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + QLatin1Char('.');
    return message;
}

void showErrorBox(const QString& message) {
    QMessageBox box(QMessageBox::Critical, applicationTitle(), errorBoxText(message),
                    QMessageBox::Ok, QApplication::activeWindow());
    // Set explicitly: an installed translator must not change the platform's English texts.
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
}

namespace {

QString messageOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const Error& platformError) {
        return platformError.message();
    } catch (const std::bad_alloc&) {
        return QStringLiteral("Not enough memory for this operation");
    } catch (const std::exception& standardError) {
        return QString::fromUtf8(standardError.what());
    } catch (...) {
        return QStringLiteral("An unknown error occurred");
    }
}

// Without a widget application there is nobody to show a box to; stderr is the last resort
// so that the failure is at least visible to whoever started the program.
bool canShowWidgets() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

} // namespace

void showErrorBoxFor(std::exception_ptr error) noexcept {
    try {
        const QString message =
            error ? messageOf(error) : QStringLiteral("An unknown error occurred");
        if (canShowWidgets())
            showErrorBox(message);
        else
            std::fprintf(stderr, "%s\n", errorBoxText(message).toLocal8Bit().constData());
    } catch (...) {
        // Reporting an error must never become a second error escaping into the event loop.
        std::fputs("An error occurred and could not be shown\n", stderr);
    }
}

} // namespace platform
