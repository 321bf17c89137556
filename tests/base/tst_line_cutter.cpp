/*
 * Feeds chunks of bytes to a cutter limited to 10 bytes a piece, then compares the pieces handed
 * out and the tail still held. CR and LF both end a piece and are left out of it, and an
 * unfinished line is carried over to the next chunk. An overlong line is cut at the limit, or a
 * little before it where a UTF-8 character would be split.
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

        QTest::newRow("CR LF gives an empty piece")
            << QByteArrayList{"a\r\nb\n"} << QByteArrayList{"a", "", "b"} << QByteArray();
        QTest::newRow("progress redrawn with CR")
            << QByteArrayList{"\r1%\r2%\r3%\n"} << QByteArrayList{"", "1%", "2%", "3%"}
            << QByteArray();
        QTest::newRow("line split across chunks") << QByteArrayList{"he", "llo\nwor", "ld"}
                                                  << QByteArrayList{"hello"} << QByteArray("world");
        // The first chunk has 19 bytes: 10 go out and 9 wait. The "t" of the next chunk fills the
        // second piece, and LF ends the third at 6 bytes.
        QTest::newRow("overlong line comes in pieces")
            << QByteArrayList{"abcdefghijklmnopqrs", "tuvwxyz\nend"}
            << QByteArrayList{"abcdefghij", "klmnopqrst", "uvwxyz"} << QByteArray("end");
        QTest::newRow("multi-byte text kept whole")
            << QByteArrayList{"J\xc3", "\xa9r\xc3\xb4me\n"}
            << QByteArrayList{"J\xc3\xa9r\xc3\xb4me"} << QByteArray();
        // "\xe4\xb8\x96" is one character of three bytes; a full piece never splits it.
        QTest::newRow("overlong line cut between characters")
            << QByteArrayList{"abcdefghi\xe4\xb8\x96\xe4\xb8\x96\xe4\xb8\x96z\n"}
            << QByteArrayList{"abcdefghi", "\xe4\xb8\x96\xe4\xb8\x96\xe4\xb8\x96z"} << QByteArray();
        // After two chunks 11 bytes are held, and a cut at 10 would fall inside the character, so
        // the piece ends at 8.
        QTest::newRow("split character across chunks of an overlong line")
            << QByteArrayList{"abcdefgh\xe4", "\xb8\x96", "xyz\n"}
            << QByteArrayList{"abcdefgh", "\xe4\xb8\x96xyz"} << QByteArray();
        QTest::newRow("bytes that are not UTF-8 still cut at the size")
            << QByteArrayList{"\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xffz\n"}
            << QByteArrayList{"\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff", "\xffz"} << QByteArray();
        QTest::newRow("a lone lead byte at the cut waits for the next piece")
            << QByteArrayList{"abcdefghi\xc3", "z\n"} << QByteArrayList{"abcdefghi", "\xc3z"}
            << QByteArray();
    }

    void feed()
    {
        QFETCH(QByteArrayList, chunks);
        QFETCH(QByteArrayList, pieces);
        QFETCH(QByteArray, tail);
        tessel::LineCutter cutter(10);
        QByteArrayList seen;
        // A piece arrives as a view, so it is copied before it is kept.
        for (const QByteArray &chunk : chunks)
            cutter.feed(chunk, [&seen](QByteArrayView piece) { seen.append(piece.toByteArray()); });
        QCOMPARE(seen, pieces);
        QCOMPARE(cutter.tail(), tail);
    }
};

QTEST_GUILESS_MAIN(TestLineCutter)
#include "tst_line_cutter.moc"
