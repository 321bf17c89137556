/*
 * Checks that bytes arriving in arbitrary chunks come out as the same pieces as if they had come
 * at once. Each row feeds one cutter, with a limit of 10 bytes, chunk by chunk; what no line end
 * has closed stays in the tail.
 */
#include "line_cutter.h"

#include <QTest>

class TestLineCutter : public QObject
{
    Q_OBJECT

private slots:
    void feed_data()
    {
        QTest::addColumn<QByteArrayList>("chunks");
        QTest::addColumn<QByteArrayList>("pieces");
        QTest::addColumn<QByteArray>("tail");

        // CR and LF each end a piece, so the pair leaves an empty one between them.
        QTest::newRow("CR LF gives an empty piece")
            << QByteArrayList{"a\r\nb\n"} << QByteArrayList{"a", "", "b"} << QByteArray();
        QTest::newRow("progress redrawn with CR")
            << QByteArrayList{"\r1%\r2%\r3%\n"} << QByteArrayList{"", "1%", "2%", "3%"}
            << QByteArray();
        QTest::newRow("line split across chunks") << QByteArrayList{"he", "llo\nwor", "ld"}
                                                  << QByteArrayList{"hello"} << QByteArray("world");
        // The first chunk leaves 9 bytes waiting after "abcdefghij"; the "t" of the second fills
        // that piece.
        QTest::newRow("overlong line comes in pieces")
            << QByteArrayList{"abcdefghijklmnopqrs", "tuvwxyz\nend"}
            << QByteArrayList{"abcdefghij", "klmnopqrst", "uvwxyz"} << QByteArray("end");
        QTest::newRow("multi-byte text kept whole")
            << QByteArrayList{"J\xc3", "\xa9r\xc3\xb4me\n"}
            << QByteArrayList{"J\xc3\xa9r\xc3\xb4me"} << QByteArray();
    }

    void feed()
    {
        QFETCH(QByteArrayList, chunks);
        QFETCH(QByteArrayList, pieces);
        QFETCH(QByteArray, tail);
        tessel::LineCutter cutter(10);
        QByteArrayList seen;
        // The piece is a view, so it is copied to outlast the call.
        for (const QByteArray &chunk : chunks)
            cutter.feed(chunk, [&seen](QByteArrayView piece) { seen.append(piece.toByteArray()); });
        QCOMPARE(seen, pieces);
        QCOMPARE(cutter.tail(), tail);
    }
};

QTEST_GUILESS_MAIN(TestLineCutter)
#include "tst_line_cutter.moc"
