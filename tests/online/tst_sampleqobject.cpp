// The bridge object's slots as pages call them (the transport itself is in tst_webview).
#include "online/SampleQObject.h"

#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

class TestSampleQObject : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test function. The link handler is set through a static call, so it belongs
    // to the whole class. Two tests install handlers that capture locals by reference, so a
    // leftover handler would point into a finished test's stack and would also be called by the
    // next test.
    void cleanup() { SampleQObject::setLinkHandler({}); }

    // Each row gives a slot name, the map a page would send, and the stringValue expected back.
    // For example, intValue 5 gives "5" followed by the slot's fixed suffix. The text "12" is
    // converted the same way, and a missing intValue reads as 0.
    void echoSlots_data()
    {
        QTest::addColumn<QString>("slot");
        QTest::addColumn<QVariantMap>("argument");
        QTest::addColumn<QString>("stringValue");

        QTest::newRow("returns with intValue")
            << "slotThatReturns" << QVariantMap{{"intValue", 5}, {"k", "v"}} << "5added bonus.";
        QTest::newRow("returns with text intValue")
            << "slotThatReturns" << QVariantMap{{"intValue", "12"}} << "12added bonus.";
        QTest::newRow("returns without intValue")
            << "slotThatReturns" << QVariantMap{{"k", "v"}} << "0added bonus.";
        QTest::newRow("mp3 with text")
            << "mp3ReturnValue" << QVariantMap{{"stringValue", "abc"}} << "abchello in qt";
        QTest::newRow("mp3 without text") << "mp3ReturnValue" << QVariantMap{} << "hello in qt";
    }

    // The remaining keys are compared against the page's map as well, so a slot that drops or
    // rewrites a field it does not own fails here.
    void echoSlots()
    {
        QFETCH(QString, slot);
        QFETCH(QVariantMap, argument);
        QFETCH(QString, stringValue);

        SampleQObject object;
        QVariantMap result;
        // Called by name through the meta-object, as a page reaches the bridge. invokeMethod
        // returns false when the name or the QVariantMap signature does not match, so a renamed
        // slot fails here rather than at the comparison.
        QVERIFY(QMetaObject::invokeMethod(&object, slot.toLatin1().constData(),
                                          Q_RETURN_ARG(QVariantMap, result), Q_ARG(QVariantMap, argument)));
        QCOMPARE(result.value("stringValue").toString(), stringValue);
        // Every other key of the page's map comes back as it was.
        for (auto it = argument.cbegin(); it != argument.cend(); ++it) {
            // stringValue is the one key the slot rewrites. In the first row, k must still come
            // back as "v" and intValue as 5.
            if (it.key() != "stringValue")
                QCOMPARE(result.value(it.key()), it.value());
        }
    }

    // A page may pass megabytes in any field: once a slot has answered, the object holds none of it.
    void keepsNothingOfACall_data()
    {
        QTest::addColumn<QString>("slot");
        QTest::addColumn<QString>("field");
        // zhuanJiReturnValue is in the list, and it passes stringValue to the link handler. That
        // is why the test body installs a handler that does nothing.
        for (const char *slot : {"slotThatReturns", "mp3ReturnValue", "zhuanJiReturnValue"}) {
            QTest::addRow("%s, another field", slot) << slot << "pad";
            QTest::addRow("%s, stringValue", slot) << slot << "stringValue";
        }
    }
    void keepsNothingOfACall()
    {
        QFETCH(QString, slot);
        QFETCH(QString, field);
        // Runs the album slot's link command without any effect outside this test. cleanup removes
        // the handler afterwards.
        SampleQObject::setLinkHandler([](const QUrl &, bool) {});
        SampleQObject object;
        // 1 MiB of text. The inner block ends both the call map and the result before the check,
        // so only the object could still share the text afterwards.
        const QString big(1024 * 1024, QLatin1Char('x'));
        {
            const QVariantMap call{{field, big}};
            QVariantMap result;
            QVERIFY(QMetaObject::invokeMethod(&object, slot.toLatin1().constData(),
                                              Q_RETURN_ARG(QVariantMap, result), Q_ARG(QVariantMap, call)));
            // The result is checked inside the block because its stringValue may share big's data.
            // Letting it live past the block would make the detach check fail for a reason
            // unrelated to the object.
            QVERIFY(!result.isEmpty());
        }
        // The text is shared with whatever still holds a copy of the call.
        QVERIFY(big.isDetached());
    }

    // The reported counter grows with each emission. It is not reset per call, so the third
    // emission carries 3.
    void emitsACountedSignal()
    {
        SampleQObject object;
        QSignalSpy spy(&object, &SampleQObject::signal);
        for (int i = 0; i < 3; ++i)
            object.slotThatEmitsSignal();
        // One emission per call, with no extra emission and none dropped.
        QCOMPARE(spy.size(), 3);
        // spy[2] is the argument list of the third emission, and [0] is its single QVariantMap.
        const QVariantMap third = spy[2][0].toMap();
        // The signal's map holds exactly two keys: the counter and the sender's qualified slot
        // name.
        QCOMPARE(third.size(), 2);
        QCOMPARE(third.value("signalsEmited").toInt(), 3);
        QCOMPARE(third.value("sender").toString(), QString("SampleQObject::slotThatEmitsSignal"));
    }

    // The album slot hands its stringValue to the link handler as a QUrl, even though the value is
    // a command rather than an address.
    void albumButtonRunsTheLinkCommand()
    {
        SampleQObject object;
        QList<QUrl> handled;
        SampleQObject::setLinkHandler([&handled](const QUrl &url, bool) { handled << url; });

        // The extra key x must come back unchanged next to the command.
        QVariantMap result = object.zhuanJiReturnValue({{"stringValue", "PLAYZJ=123"}, {"x", 1}});
        QCOMPARE(handled, QList<QUrl>{QUrl("PLAYZJ=123")});
        QCOMPARE(result.value("stringValue").toString(), QString("PLAYZJ=123"));
        QCOMPARE(result.value("x").toInt(), 1);

        // An empty map still calls the handler, this time with an empty QUrl. The result gains a
        // stringValue key holding an empty string.
        result = object.zhuanJiReturnValue({});
        QCOMPARE(handled.size(), 2);
        QVERIFY(handled[1].isEmpty());
        QVERIFY(result.contains("stringValue"));
        QCOMPARE(result.value("stringValue").toString(), QString());
    }

    // The slot must answer whatever happens to the handler: when none is set, when it throws, and
    // when it removes itself.
    void albumButtonSurvivesItsHandler()
    {
        SampleQObject object;
        // Without a handler the command is only logged.
        QCOMPARE(object.zhuanJiReturnValue({{"stringValue", "a"}}).value("stringValue").toString(),
                 QString("a"));

        // A handler that throws must not escape the slot. The call still returns the map with "b".
        SampleQObject::setLinkHandler([](const QUrl &, bool) { throw std::runtime_error("handler failed"); });
        QCOMPARE(object.zhuanJiReturnValue({{"stringValue", "b"}}).value("stringValue").toString(),
                 QString("b"));

        // A handler that replaces itself while it runs.
        int calls = 0;
        // Clears the handler from inside its own run. The first call ("c") counts once, and the
        // second call ("d") finds no handler, so calls stays 1. Replacing the handler while it
        // runs must not disturb the call in progress.
        SampleQObject::setLinkHandler([&calls](const QUrl &, bool) {
            ++calls;
            SampleQObject::setLinkHandler({});
        });
        object.zhuanJiReturnValue({{"stringValue", "c"}});
        object.zhuanJiReturnValue({{"stringValue", "d"}});
        QCOMPARE(calls, 1);
    }
};

// Creates the application object the widgets need and runs every private slot as a test, each
// followed by cleanup.
QTEST_MAIN(TestSampleQObject)
#include "tst_sampleqobject.moc"
