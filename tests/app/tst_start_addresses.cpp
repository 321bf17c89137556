/*
 * Checks which address, if any, address_of_argument finds in a start argument: a plain web
 * address, or one behind the tessel: scheme, written as it is or percent-encoded. Each row pairs
 * an argument with the address expected, an empty one meaning that the argument is refused.
 */
#include "start_addresses.h"

#include <QTest>

class TestStartAddresses : public QObject
{
    Q_OBJECT

private slots:
    void an_argument_names_an_address_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("address");
        const QString video = "https://example.com/watch?v=a1&t=5";
        QTest::newRow("as it is") << " " + video + " " << video;
        QTest::newRow("in the scheme") << "tessel:" + video << video;
        QTest::newRow("in the scheme, encoded whole")
            << "tessel:https%3A%2F%2Fexample.com%2Fwatch%3Fv%3Da1%26t%3D5" << video;
        QTest::newRow("the scheme in capitals, with slashes") << "TESSEL://http://127.0.0.1:8/a.mp4"
                                                              << "http://127.0.0.1:8/a.mp4";
        // Only an address encoded whole is decoded. Decoding this one would turn %26 into &, and
        // so change its query.
        QTest::newRow("the address's own escapes stay") << "tessel:https://example.com/a%20b?q=%26"
                                                        << "https://example.com/a%20b?q=%26";
        QTest::newRow("not an address") << "notes.txt"
                                        << "";
        QTest::newRow("an option") << "--verbose"
                                   << "";
        QTest::newRow("another scheme in it") << "tessel:file:///etc/passwd"
                                              << "";
        QTest::newRow("javascript") << "tessel:javascript:alert(1)"
                                    << "";
        QTest::newRow("no host") << "tessel:https%3A%2F%2F"
                                 << "";
        // %0A decodes to a line break, which would make two addresses out of one argument.
        QTest::newRow("a second line, encoded")
            << "tessel:https%3A%2F%2Fa.com%2Fv%0Ahttps%3A%2F%2Fb.com%2Fw"
            << "";
        // The blank appears inside the address once decoded, unlike those around the first row's
        // address, which are dropped.
        QTest::newRow("a blank, encoded") << "tessel:https%3A%2F%2Fa.com%2Fv%20x"
                                          << "";
        QTest::newRow("the scheme alone") << "tessel:"
                                          << "";
    }

    void an_argument_names_an_address()
    {
        QFETCH(QString, argument);
        QFETCH(QString, address);
        // No result and an empty string compare alike here.
        QCOMPARE(tessel::address_of_argument(argument).value_or(QString()), address);
    }
};

QTEST_GUILESS_MAIN(TestStartAddresses)
#include "tst_start_addresses.moc"
