#include "helpers/TextHelpers.h"

#include "platform/services/MessageBox.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <utility>

namespace {

// Aligned by position: the Russian alphabet with ё after е, then the Latin one.
const QString& smallLetters() {
    static const QString letters =
        QStringLiteral(u"абвгдеёжзийклмнопрстуфхцчшщъыьэюяabcdefghijklmnopqrstuvwxyz");
    return letters;
}

const QString& capitalLetters() {
    static const QString letters =
        QStringLiteral(u"АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯABCDEFGHIJKLMNOPQRSTUVWXYZ");
    return letters;
}

qsizetype lastSeparator(const QString& path) {
    return qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
}

} // namespace

void FileNameOfPath(const QString& Path, unsigned char Mode, QString& Result) {
    const QString name = Path.mid(lastSeparator(Path) + 1);
    if (Mode == 1) {
        Result = name;
        return;
    }
    // A name such as ".bmp" is all extension; it is kept whole rather than becoming empty.
    const qsizetype lastStop = name.lastIndexOf(QLatin1Char('.'));
    Result = lastStop > 0 ? name.left(lastStop) : name;
}

void UpperCyrLat(const QString& S, QString& Result) {
    QString upper = S;
    for (qsizetype i = 0; i < S.size(); ++i) {
        const qsizetype position = smallLetters().indexOf(S.at(i));
        if (position >= 0)
            upper[i] = capitalLetters().at(position);
    }
    Result = upper;
}

void FilterChars(QString& Source, const QString& CharSet, int Mode, QString& Dest) {
    if (Mode != 1 && Mode != 2) {
        platform::messageBox(QStringLiteral(u"Не корректный вызов функции."), QString());
        return;
    }
    const bool keepMembers = Mode == 1;
    QString kept;
    for (const QChar character : std::as_const(Source)) {
        if (CharSet.contains(character) == keepMembers)
            kept.append(character);
    }
    Source.clear();
    Dest.append(kept);
}

bool FileMissing(const QString& Path) {
    try {
        // Qt warns on every file call given a name with NUL in it; no file can have one.
        if (Path.isEmpty() || Path.contains(QChar(u'\0')))
            return true;
        if (!QFileInfo(Path).isFile())
            return true;
        QFile file(Path);
        if (!file.open(QIODevice::ReadOnly))
            return true;
        file.close();
        return false;
    } catch (...) {
        return true;
    }
}

void ProgramFolder(QString& Result) {
    Result = QCoreApplication::applicationDirPath() + QLatin1Char('/');
}
