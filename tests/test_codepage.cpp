// The built-in Windows-1251 encoder against Qt's own converter, byte by byte.

#include "platform/core/Codepage.h"

#include <QStringDecoder>
#include <QTest>

class CodepageTest : public QObject {
    Q_OBJECT

private slots:
    void everyByteRoundTrips();
    void refusesCharactersOutsideTheCodePage_data();
    void refusesCharactersOutsideTheCodePage();
    void decodingIsTheEncodersInverse();
};

// Qt's converter is the reference: each byte it decodes, except 0x98, must be encoded by
// toWindows1251 back to exactly that byte.
void CodepageTest::everyByteRoundTrips() {
    QStringDecoder decode("windows-1251");
    // Skipped rather than failed, because the reference comes from Qt and not from the code under
    // test.
    if (!decode.isValid()) {
        QSKIP("this Qt has no Windows-1251 converter to compare with");
    }
    for (int byte = 0; byte < 256; ++byte) {
        if (byte == 0x98) {
            continue; // unassigned
        }
        const QByteArray one(1, static_cast<char>(byte));
        const QString text = decode(one);
        const std::optional<QByteArray> encoded = platform::toWindows1251(text);
        QVERIFY2(encoded.has_value(), qPrintable(QString::number(byte, 16)));
        QCOMPARE(*encoded, one);
    }
}

void CodepageTest::refusesCharactersOutsideTheCodePage_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("encodable");
    // Ё, №, guillemets, the dash and the euro sign all belong to the code page, so the whole
    // string encodes.
    QTest::newRow("russian with ё and №") << QString("Ёлка ёж №5 «кино» — €") << true;
    QTest::newRow("latin and crlf") << QString("Film\r\nline") << true;
    // A single character outside the code page makes the whole string unencodable; the café row
    // shows this with one accented letter.
    QTest::newRow("japanese") << QString("日本") << false;
    QTest::newRow("emoji") << QString::fromUtf8("кино \xF0\x9F\x8E\xAC") << false;
    QTest::newRow("latin accent") << QString("café") << false;
}

void CodepageTest::refusesCharactersOutsideTheCodePage() {
    QFETCH(QString, text);
    QFETCH(bool, encodable);
    QCOMPARE(platform::toWindows1251(text).has_value(), encodable);
}

// Checked without Qt: every assigned byte decodes to a single character that encodes back to that
// same byte, and 0x98 decodes to nothing.
void CodepageTest::decodingIsTheEncodersInverse() {
    for (int byte = 0; byte < 256; ++byte) {
        const QByteArray one(1, static_cast<char>(byte));
        const std::optional<QString> text = platform::fromWindows1251(one);
        if (byte == 0x98) {
            QVERIFY(!text); // unassigned
            continue;
        }
        QVERIFY2(text && text->size() == 1, qPrintable(QString::number(byte, 16)));
        QCOMPARE(platform::toWindows1251(*text).value_or(QByteArray()), one);
    }
    // A string of several bytes decodes as a whole, not just one byte at a time.
    QCOMPARE(platform::fromWindows1251("\xA8\xEB\xEA\xE0 \xB9"), std::optional<QString>("Ёлка №"));
}

QTEST_GUILESS_MAIN(CodepageTest)
#include "test_codepage.moc"
