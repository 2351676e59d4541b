#include "platform/services/FileDialogs.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QStringList>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace platform {

namespace {

// The usual limit of a file name's length: bytes on Unix-like systems, characters on Windows.
constexpr long kUsualNameLimit = 255;
// How much of a name too long to use is quoted back to the user.
constexpr int kQuotedNameLength = 40;

// Whether the folder takes a file of this name, as far as its length goes.
bool nameFitsItsFolder(const QFileInfo& file) {
#ifdef Q_OS_UNIX
    const long limit = ::pathconf(QFile::encodeName(file.path()).constData(), _PC_NAME_MAX);
    return QFile::encodeName(file.fileName()).size() <= (limit > 0 ? limit : kUsualNameLimit);
#else
    return file.fileName().size() <= kUsualNameLimit;
#endif
}

void showNameTooLong(QWidget* dialog, const QString& name) {
    const QString quoted =
        name.size() > kQuotedNameLength ? name.left(kQuotedNameLength) + QChar(0x2026) : name;
    QMessageBox box(
        QMessageBox::Warning, dialog->windowTitle(),
        QStringLiteral("The file name \"%1\" is too long. Choose a shorter name.").arg(quoted),
        QMessageBox::Ok, dialog);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box.exec();
}

// Qt's own file dialog reads a typed name with double quotes as a list of quoted names
// ("a" "b"), so a single name that holds a quote - a film title such as Say "Hi" - would come
// back as the text between the quotes. On systems where a file name may hold a double quote,
// such a name is taken as typed, completed the way the dialog completes any other name.
class LiteralNameDialog : public QFileDialog {
public:
    LiteralNameDialog(QWidget* owner, const QString& title) : QFileDialog(owner, title) {}

    QString chosenFile() const {
        return literalChoice_.isEmpty() ? selectedFiles().value(0) : literalChoice_;
    }

    // A name longer than the system allows would otherwise leave the dialog open without a
    // word (Qt's dialog just ignores the click), or fail only once the dialog has closed.
    void accept() override {
        const QString literal = literalPath();
        const QFileInfo chosen(literal.isEmpty() ? selectedFiles().value(0) : literal);
        if (acceptMode() == AcceptSave && !chosen.fileName().isEmpty() && !chosen.exists() &&
            !nameFitsItsFolder(chosen)) {
            showNameTooLong(this, chosen.fileName());
            return;
        }
        if (!literal.isEmpty()) {
            literalChoice_ = literal;
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }

private:
    QString literalChoice_;

    // The typed name as one path, or empty when the dialog's own reading of it is right.
    QString literalPath() const {
        const auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!edit || !edit->isVisible() || !edit->text().contains(QLatin1Char('"'))) {
            return {};
        }
        QString path = QDir(directory()).absoluteFilePath(edit->text());
        const QFileInfo typed(path);
        if (typed.isDir()) {
            return {};
        }
        if (acceptMode() == AcceptOpen) {
            return typed.isFile() ? path : QString();
        }
        // The dialog adds its default suffix only to a name without any full stop.
        if (!defaultSuffix().isEmpty() && !typed.fileName().contains(QLatin1Char('.'))) {
            path += QLatin1Char('.') + defaultSuffix();
        }
        return path;
    }
};

} // namespace

QString qtNameFilters(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts.at(i + 1);
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        const QString description = parts.at(i);
        // "Bitmaps (*.bmp)|*.bmp" already names its patterns: Qt needs them only once.
        filters << (description.endsWith(QStringLiteral("(%1)").arg(patterns))
                        ? description
                        : QStringLiteral("%1 (%2)").arg(description, patterns));
    }
    return filters.join(QStringLiteral(";;"));
}

bool FileDialog::execute(QWidget* owner) {
    LiteralNameDialog dialog(owner, title_);
    dialog.setNameFilter(qtNameFilters(filter_));
    if (!defaultExt_.isEmpty()) {
        dialog.setDefaultSuffix(defaultExt_.startsWith(QLatin1Char('.')) ? defaultExt_.mid(1)
                                                                         : defaultExt_);
    }
    if (kind_ == Kind::Save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (!fileName_.isEmpty()) {
        dialog.selectFile(fileName_);
    }
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    const QString chosen = dialog.chosenFile();
    if (chosen.isEmpty()) {
        return false;
    }
    fileName_ = chosen;
    return true;
}

} // namespace platform
