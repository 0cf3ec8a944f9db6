#include "instrument/Instrument.h"
#include "MemorySettings.h"
#include "MosquittoBroker.h"
#include "mqtt/MqttClient.h"
#include "mqtt/MqttCommands.h"
#include "mqtt/MqttPayloads.h"
#include "mqtt/MqttPublisher.h"
#include "mqtt/MqttSettings.h"
#include "ShippedCatalogue.h"
#include "SimProcess.h"
#include "TopicReader.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace qle;
using namespace qle::testing;

// Publishing to a real mosquitto broker of the test's own, read back with
// mosquitto_sub; the instrument is the virtual one.
class TestMqtt : public QObject {
    Q_OBJECT

private:
    MemorySettings settings;
    SimProcess sim;
    std::unique_ptr<Instrument> instrument;

    static bool brokerInstalled() { return !MosquittoBroker::program().isEmpty(); }

    static MqttSettings settingsFor(quint16 port, const QString &bench)
    {
        MqttSettings s;
        s.enabled = true;
        s.host = "127.0.0.1";
        s.port = port;
        s.bench = bench;
        return s;
    }

    // A client that tries again every second (every two after a refused login).
    static std::unique_ptr<MqttClient> clientFor(const MqttSettings &s)
    {
        auto client = std::make_unique<MqttClient>(s);
        client->setRetryDelays(1, 2);
        return client;
    }

    static Outcome wait(const std::function<void(OutcomeHandler)> &operation)
    {
        std::optional<Outcome> outcome;
        operation([&](const Outcome &o) { outcome = o; });
        if (!QTest::qWaitFor([&] { return outcome.has_value(); }, 10000))
            return {Outcome::Kind::Refused, "<no outcome>"};
        return *outcome;
    }

    static QJsonObject json(const std::optional<TopicReader::Message> &message)
    {
        return message ? QJsonDocument::fromJson(message->payload).object() : QJsonObject();
    }

    static bool isIsoTimeNow(const QString &text)
    {
        static const QRegularExpression form(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d)$)");
        const QDateTime at = RecordEvent::fromIsoTime(text);
        return form.match(text).hasMatch() && at.isValid() && qAbs(at.msecsTo(QDateTime::currentDateTime())) < 10000;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(!shippedCatalogue().isEmpty());
        QVERIFY(sim.start({"--model", "KMA-3303T", "--no-noise", "--tcp", "0"}));
        instrument = std::make_unique<Instrument>();
        LinkOptions link;
        link.kind = LinkOptions::Kind::Tcp;
        link.host = sim.link().section(u':', 0, 0);
        link.tcpPort = static_cast<quint16>(sim.link().section(u':', 1).toUInt());
        std::optional<QString> opened;
        instrument->open(link, settings, [&](const QString &e) { opened = e; });
        QTRY_VERIFY(opened.has_value());
        QCOMPARE(*opened, QString());
        const Outcome identified = wait([&](OutcomeHandler done) { instrument->identify(catalogueLookup(), done); });
        QVERIFY2(identified.done(), qPrintable(identified.text));
        // What polling would have read at the start.
        instrument->noteOutput(false, ChangeSource::Instrument);
        instrument->noteCoupling(Coupling::Independent, ChangeSource::Instrument);
        for (int ch = 0; ch < 3; ++ch) {
            instrument->noteSetting(ch, ChannelSetting::Voltage, 0, ChangeSource::Instrument);
            instrument->noteSetting(ch, ChannelSetting::Current, 3, ChangeSource::Instrument);
        }
    }

    void cleanupTestCase() { instrument.reset(); }

    void urlForms_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("bench");
        const QString here = MqttSettings::defaultBench();
        const auto ok = [](const char *name, const char *url, const char *host, int port, const char *user,
                           const char *password, bool tls, const char *prefix, const QString &bench) {
            QTest::newRow(name) << QString(url) << QString() << QString(host) << port << QString(user)
                                << QString(password) << tls << QString(prefix) << bench;
        };
        const auto bad = [](const char *name, const char *url, const char *error) {
            QTest::newRow(name) << QString(url) << QString(error) << QString() << 0 << QString() << QString() << false
                                << QString() << QString();
        };
        ok("host only", "mqtt://broker.lab", "broker.lab", 1883, "", "", false, "qle", here);
        ok("everything", "mqtt://ann:s3cret@broker.lab:1884/lab3?bench=bench-7", "broker.lab", 1884, "ann", "s3cret",
           false, "lab3", "bench-7");
        ok("TLS port by default", "mqtts://broker.lab/qle", "broker.lab", 8883, "", "", true, "qle", here);
        ok("TLS on a port of its own", "MQTTS://broker.lab:9999", "broker.lab", 9999, "", "", true, "qle", here);
        ok("user without password", "mqtt://ann@10.0.0.5", "10.0.0.5", 1883, "ann", "", false, "qle", here);
        ok("escaped password", "mqtt://ann:a%40b%3Ac@h", "h", 1883, "ann", "a@b:c", false, "qle", here);
        ok("IPv6", "mqtt://[::1]:1885/", "::1", 1885, "", "", false, "qle", here);
        ok("bench with a space", "mqtt://h?bench=bench%207", "h", 1883, "", "", false, "qle", "bench 7");
        bad("another scheme", "http://broker.lab", "scheme \"http\"");
        bad("no scheme", "broker.lab:1883", "is not an MQTT broker URL");
        bad("no host", "mqtt:///qle", "no broker host");
        bad("port out of range", "mqtt://h:70000", "is not an MQTT broker URL");
        bad("two prefix levels", "mqtt://h/lab/qle", "the topic prefix \"lab/qle\" contains '/'");
        bad("wildcard prefix", "mqtt://h/lab+", "contains '+'");
        bad("wildcard bench", "mqtt://h/qle?bench=a%23b", "the bench name \"a#b\" contains '#'");
        bad("fragment", "mqtt://h/qle?bench=a#b", "'#' cannot be part of a topic level");
        bad("empty bench", "mqtt://h?bench=", "the bench name is empty");
        bad("slash in bench", "mqtt://h?bench=a/b", "contains '/'");
        bad("broker's own topics", "mqtt://h/$SYS", "begins with '$'");
        bad("unknown option", "mqtt://h?qos=2", "unknown option \"qos\", only bench=NAME");
    }
    void urlForms()
    {
        QFETCH(QString, url);
        QFETCH(QString, error);
        QString said;
        const std::optional<MqttSettings> s = MqttSettings::fromUrl(url, &said);
        if (!error.isEmpty()) {
            QVERIFY(!s);
            QVERIFY2(said.contains(error), qPrintable(said));
            return;
        }
        QVERIFY2(s, qPrintable(said));
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, tls);
        QFETCH(QString, prefix);
        QFETCH(QString, bench);
        QVERIFY(s->enabled);
        QVERIFY(!s->allowCommands);
        QCOMPARE(s->host, host);
        QCOMPARE(s->port, port);
        QCOMPARE(s->user, user);
        QCOMPARE(s->password, password);
        QCOMPARE(s->tls, tls);
        QCOMPARE(s->topicPrefix, prefix);
        QCOMPARE(s->bench, bench);
        QCOMPARE(s->topic("output"), prefix + "/" + bench + "/output");
    }

    // Section "MQTT": defaults for missing keys, every key written, read back
    // the same.
    void settingsKept()
    {
        MemorySettings store;
        const MqttSettings defaults = MqttSettings::load(store);
        QVERIFY(!defaults.enabled);
        QCOMPARE(defaults.host, QString("localhost"));
        QCOMPARE(defaults.port, 1883);
        QVERIFY(!defaults.tls && defaults.caFile.isEmpty() && defaults.user.isEmpty());
        QCOMPARE(defaults.topicPrefix, QString("qle"));
        QCOMPARE(defaults.bench, QSysInfo::machineHostName().isEmpty() ? "bench" : QSysInfo::machineHostName());
        QVERIFY(!defaults.allowCommands);
        QCOMPARE(defaults.problem(), QString());

        store.preset("MQTT/Tls", "1");
        QCOMPARE(MqttSettings::load(store).port, 8883);
        store.preset("MQTT/Port", "99999");
        QCOMPARE(MqttSettings::load(store).port, 65535);

        MqttSettings s;
        s.enabled = true;
        s.host = "broker.lab";
        s.port = 1884;
        s.user = "ann";
        s.password = "pw";
        s.tls = true;
        s.caFile = "/etc/lab-ca.pem";
        s.topicPrefix = "lab";
        s.bench = "bench-7";
        s.allowCommands = true;
        s.save(store);
        QCOMPARE(store.writes, (QStringList{"MQTT/Enabled=1", "MQTT/Host=broker.lab", "MQTT/Port=1884", "MQTT/User=ann",
                                            "MQTT/Password=pw", "MQTT/Tls=1", "MQTT/CaFile=/etc/lab-ca.pem",
                                            "MQTT/TopicPrefix=lab", "MQTT/Bench=bench-7", "MQTT/AllowCommands=1"}));
        const MqttSettings back = MqttSettings::load(store);
        QVERIFY(back.enabled && back.tls && back.allowCommands);
        QCOMPARE(back.host, s.host);
        QCOMPARE(back.port, s.port);
        QCOMPARE(back.user, s.user);
        QCOMPARE(back.password, s.password);
        QCOMPARE(back.caFile, s.caFile);
        QCOMPARE(back.topic("x"), QString("lab/bench-7/x"));

        // A hand-edited bench that is no topic level is refused, not renamed.
        store.preset("MQTT/Bench", "bench/7");
        QVERIFY(MqttSettings::load(store).problem().contains("the bench name \"bench/7\" contains '/'"));
        MqttClient client(MqttSettings::load(store));
        QSignalSpy status(&client, &MqttClient::statusText);
        client.start();
        QCOMPARE(status.size(), 1);
        QVERIFY(status.first().first().toString().startsWith("MQTT not started: the bench name"));
        QVERIFY(!client.isConnected());
    }

    // The JSON texts: keys in order, the offset from UTC, power to three decimals.
    void payloads()
    {
        RecordEvent event;
        event.at = QDateTime(QDate(2024, 5, 1), QTime(14, 3, 7, 250), Qt::OffsetFromUTC, 7200);
        event.kind = RecordEvent::Kind::SetValue;
        event.channel = 0;
        event.source = RecordEvent::Source::Script;
        event.text = "CH1 voltage 5 → 6 V";
        QCOMPARE(mqtt::eventPayload(event),
                 QByteArray("{\"channel\":1,\"kind\":\"set\",\"source\":\"script\",\"text\":\"CH1 voltage 5 → 6 "
                            "V\",\"time\":\"2024-05-01T14:03:07.250+02:00\"}"));
        QCOMPARE(mqtt::measuredPayload(event.at, 4.999, 0.5011),
                 QByteArray("{\"current\":0.5011,\"power\":2.505,\"time\":\"2024-05-01T14:03:07.250+02:00\","
                            "\"voltage\":4.999}"));
    }

    // Every documented topic, from the model fed by the virtual instrument.
    void publishesTheInstrument()
    {
        if (!brokerInstalled())
            QSKIP("mosquitto is not installed");
        MosquittoBroker broker;
        QVERIFY(broker.start());
        TopicReader reader;
        QVERIFY(reader.start(broker.port()));
        // A name, looked up first.
        MqttSettings byName = settingsFor(broker.port(), "bench-1");
        byName.host = "localhost";
        const auto client = clientFor(byName);
        MqttPublisher publisher(*client);
        publisher.attach(instrument.get());
        client->start();
        QTRY_VERIFY(client->isConnected());
        QCOMPARE(client->status(), "MQTT connected to localhost:" + QString::number(broker.port()));

        const QString at = "qle/bench-1/";
        const auto retained = [&](const QString &topic, const QByteArray &payload) {
            const std::optional<TopicReader::Message> m =
                reader.waitFor(at + topic, [&](const auto &m) { return m.payload == payload; });
            return m && m->retained && m->qos == 1;
        };
        QVERIFY(retained("status", "online"));
        QVERIFY(retained("output", "off"));
        QVERIFY(retained("coupling", "independent"));
        QVERIFY(retained("link", "up"));
        QVERIFY(retained("ch3/set", "{\"current\":3,\"voltage\":0}"));
        const QJsonObject identity = json(reader.waitFor(at + "instrument"));
        QCOMPARE(identity.value("model").toString(), QString("KMA-3303T"));
        QCOMPARE(identity.value("channels").toInt(), 3);
        QVERIFY(identity.value("identity").toString().contains("KMA-3303T"));

        // A script's change: the set values again, and its event at QoS 1.
        QVERIFY(wait([&](OutcomeHandler done) {
                    instrument->setChannel(0, ChannelSetting::Voltage, 5, ChangeSource::Script, done);
                }).done());
        QVERIFY(retained("ch1/set", "{\"current\":3,\"voltage\":5}"));
        const std::optional<TopicReader::Message> set = reader.waitFor(at + "events");
        QVERIFY(set && !set->retained && set->qos == 1);
        const QJsonObject setEvent = json(set);
        QCOMPARE(setEvent.value("kind").toString(), QString("set"));
        QCOMPARE(setEvent.value("channel").toInt(), 1);
        QCOMPARE(setEvent.value("source").toString(), QString("script"));
        QCOMPARE(setEvent.value("text").toString(), QString("CH1 voltage 0 → 5 V"));
        QVERIFY2(isIsoTimeNow(setEvent.value("time").toString()), qPrintable(setEvent.value("time").toString()));

        QVERIFY(wait([&](OutcomeHandler done) { instrument->setOutput(true, ChangeSource::User, done); }).done());
        QVERIFY(retained("output", "on"));
        QVERIFY(reader.waitFor(at + "events", [](const auto &m) {
            return QJsonDocument::fromJson(m.payload).object().value("kind") == "output-on";
        }));

        // A reading pair, once both are new: 5 V on the 10 ohm load.
        QVERIFY(wait([&](OutcomeHandler done) { instrument->measure(0, done); }).done());
        const std::optional<TopicReader::Message> measured = reader.waitFor(at + "ch1/measured");
        QVERIFY(measured && !measured->retained && measured->qos == 0);
        const QJsonObject reading = json(measured);
        QCOMPARE(reading.value("voltage").toDouble(), 5.0);
        QCOMPARE(reading.value("current").toDouble(), 0.5);
        QCOMPARE(reading.value("power").toDouble(), 2.5);
        QVERIFY2(isIsoTimeNow(reading.value("time").toString()), measured->payload.constData());
        // Half a pair is not published; the second half completes it.
        instrument->noteReading(1, false, "1.000");
        instrument->noteReading(1, false, "1.200");
        QTest::qWait(300);
        QVERIFY(reader.on(at + "ch2/measured").isEmpty());
        instrument->noteReading(1, true, "0.100");
        QCOMPARE(json(reader.waitFor(at + "ch2/measured")).value("power").toDouble(), 0.12);
        QTest::qWait(300);
        QCOMPARE(reader.on(at + "ch2/measured").size(), 1);

        // Events the instrument cannot tell, from the front end.
        RecordEvent mark;
        mark.kind = RecordEvent::Kind::Mark;
        mark.source = RecordEvent::Source::User;
        mark.text = "rails up";
        publisher.publishEvent(mark);
        const QJsonObject marked = json(reader.waitFor(at + "events", [](const auto &m) {
            return QJsonDocument::fromJson(m.payload).object().value("kind") == "mark";
        }));
        QCOMPARE(marked.value("text").toString(), QString("rails up"));
        QVERIFY(!marked.contains("channel"));
        QVERIFY(isIsoTimeNow(marked.value("time").toString()));
        // The publisher's own recorder is no recording.
        for (const TopicReader::Message &m : reader.on(at + "events"))
            QVERIFY2(!m.payload.contains("recording"), m.payload.constData());

        // A clean stop says "offline" and leaves it for later subscribers.
        QSignalSpy stopped(client.get(), &MqttClient::stopped);
        QElapsedTimer clock;
        clock.start();
        client->stop();
        QVERIFY(stopped.isEmpty());
        QVERIFY(stopped.wait(3000));
        QVERIFY(clock.elapsed() < 2500);
        QVERIFY(!client->isConnected());
        TopicReader later;
        QVERIFY(later.start(broker.port()));
        QVERIFY(later.waitFor(at + "status", [](const auto &m) { return m.retained && m.payload == "offline"; }));
        QVERIFY(wait([&](OutcomeHandler done) { instrument->setOutput(false, ChangeSource::User, done); }).done());
    }

    // The broker goes and comes back without its retained messages: the
    // client connects again by itself and the state is published again;
    // readings made meanwhile are dropped, events wait.
    void brokerRestartedMidRun()
    {
        if (!brokerInstalled())
            QSKIP("mosquitto is not installed");
        MosquittoBroker broker;
        QVERIFY(broker.start());
        auto client = clientFor(settingsFor(broker.port(), "bench-2"));
        auto publisher = std::make_unique<MqttPublisher>(*client);
        publisher->attach(instrument.get());
        client->start();
        QTRY_VERIFY(client->isConnected());

        broker.stop();
        QTRY_VERIFY(!client->isConnected());
        QCOMPARE(client->status(), QString("MQTT connection to 127.0.0.1:%1 lost, retrying in 1 s").arg(broker.port()));
        QVERIFY(wait([&](OutcomeHandler done) {
                    instrument->setChannel(1, ChannelSetting::Current, 1.25, ChangeSource::Script, done);
                }).done());
        instrument->noteReading(2, false, "2.000");
        instrument->noteReading(2, true, "0.200");
        QCOMPARE(publisher->queuedEvents(), 1);

        QVERIFY(broker.restart());
        QTRY_VERIFY_WITH_TIMEOUT(client->isConnected(), 10000);
        QCOMPARE(publisher->queuedEvents(), 0);
        TopicReader reader;
        QVERIFY(reader.start(broker.port()));
        const QString at = "qle/bench-2/";
        for (const auto &[topic, payload] :
             QList<std::pair<QString, QByteArray>>{{"status", "online"},
                                                   {"output", "off"},
                                                   {"link", "up"},
                                                   {"ch2/set", "{\"current\":1.25,\"voltage\":0}"}}) {
            const std::optional<TopicReader::Message> m = reader.waitFor(at + topic);
            QVERIFY2(m && m->retained && m->payload == payload, qPrintable(topic));
        }
        QVERIFY(reader.waitFor(at + "instrument"));
        // And goes on.
        instrument->noteReading(2, false, "3.000");
        instrument->noteReading(2, true, "0.300");
        QCOMPARE(json(reader.waitFor(at + "ch3/measured")).value("voltage").toDouble(), 3.0);
        QVERIFY(wait([&](OutcomeHandler done) {
                    instrument->setChannel(1, ChannelSetting::Current, 3, ChangeSource::Script, done);
                }).done());

        // Gone without stop(): "offline" all the same.
        publisher.reset();
        client.reset();
        QVERIFY(reader.waitFor(at + "status", [](const auto &m) { return m.payload == "offline"; }));
    }

    // No broker yet: said so, tried again, connected once it is there; a
    // client going away meanwhile does not wait for the network.
    void brokerDownAtStart()
    {
        if (!brokerInstalled())
            QSKIP("mosquitto is not installed");
        const quint16 port = MosquittoBroker::freePort();
        auto client = clientFor(settingsFor(port, "bench-3"));
        QSignalSpy connected(client.get(), &MqttClient::connectedChanged);
        client->start();
        QTRY_COMPARE(client->status(), QString("MQTT broker 127.0.0.1:%1 not reachable, retrying in 1 s").arg(port));
        QTest::qWait(1500);
        QVERIFY(connected.isEmpty());

        MosquittoBroker broker;
        QVERIFY(broker.start({}, port));
        QTRY_VERIFY_WITH_TIMEOUT(client->isConnected(), 10000);
        QCOMPARE(connected.size(), 1);
        QCOMPARE(client->status(), QString("MQTT connected to 127.0.0.1:%1").arg(port));

        // A name that is not found is tried again too.
        MqttSettings unknown = settingsFor(port, "bench-3");
        unknown.host = "no-such-broker.invalid";
        const auto lost = clientFor(unknown);
        lost->start();
        QTRY_VERIFY_WITH_TIMEOUT(lost->status().contains("not found"), 10000);
        QVERIFY2(lost->status().startsWith("MQTT broker no-such-broker.invalid:"), qPrintable(lost->status()));
        QVERIFY(lost->status().endsWith(", retrying in 1 s"));

        broker.stop();
        QTRY_VERIFY(!client->isConnected());
        QElapsedTimer clock;
        clock.start();
        QSignalSpy stopped(client.get(), &MqttClient::stopped);
        client->stop();
        QVERIFY(stopped.wait(1000));
        client.reset();
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    }

    // A refused login is said each time and tried again, slowly; the events
    // wait for the broker and reach it in order once the login is taken, the
    // oldest dropped past the queue's limit.
    void refusedLogin()
    {
        if (!brokerInstalled())
            QSKIP("mosquitto is not installed");
        MosquittoBroker broker;
        QVERIFY(broker.start({{"reader", "r"}}));
        TopicReader reader;
        QVERIFY(reader.start(broker.port(), "qle/#", {"-u", "reader", "-P", "r"}));
        MqttSettings s = settingsFor(broker.port(), "bench-4");
        s.user = "bench";
        s.password = "b";
        const auto client = clientFor(s);
        MqttPublisher publisher(*client);
        QSignalSpy status(client.get(), &MqttClient::statusText);
        client->start();
        const QString refused = "MQTT broker refused the login (not authorised), retrying in 2 s";
        QTRY_VERIFY_WITH_TIMEOUT(status.count() >= 3, 10000);
        QCOMPARE(status.at(1).first().toString(), refused);
        QCOMPARE(status.at(2).first().toString(), refused);
        QVERIFY(!client->isConnected());

        RecordEvent mark;
        mark.kind = RecordEvent::Kind::Mark;
        for (int i = 1; i <= MqttPublisher::EventQueueLimit + 5; ++i) {
            mark.text = QString::number(i);
            publisher.publishEvent(mark);
        }
        QCOMPARE(publisher.queuedEvents(), MqttPublisher::EventQueueLimit);

        QVERIFY(broker.addUser("bench", "b"));
        QTRY_VERIFY_WITH_TIMEOUT(client->isConnected(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(reader.on("qle/bench-4/events").size(), MqttPublisher::EventQueueLimit, 10000);
        const QList<TopicReader::Message> events = reader.on("qle/bench-4/events");
        for (int i = 0; i < events.size(); ++i)
            QCOMPARE(json(events.at(i)).value("text").toString(), QString::number(i + 6));

        // Going away while refused does not wait for the network either.
        MqttSettings wrong = s;
        wrong.password = "nope";
        auto again = clientFor(wrong);
        again->start();
        QTRY_COMPARE(again->status(), refused);
        QElapsedTimer clock;
        clock.start();
        again.reset();
        QVERIFY(clock.elapsed() < 500);
    }

    // mqtts://: the broker's certificate checked against the lab's own
    // authority, or the system's, which do not know it: a TLS failure that
    // libmosquitto gives up on, tried again here.
    void tls()
    {
        if (!brokerInstalled())
            QSKIP("mosquitto is not installed");
        QTemporaryDir dir;
        const auto file = [&](const char *name) { return dir.filePath(QLatin1String(name)); };
        QFile extensions(file("ext.cnf"));
        QVERIFY(extensions.open(QIODevice::WriteOnly));
        extensions.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n");
        extensions.close();
        const auto openssl = [](const QStringList &arguments) {
            QProcess process;
            process.start("openssl", arguments);
            return process.waitForFinished(20000) && process.exitCode() == 0;
        };
        QVERIFY(openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=QLE test CA",
                         "-keyout", file("ca.key"), "-out", file("ca.pem")}));
        QVERIFY(openssl({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost", "-keyout",
                         file("server.key"), "-out", file("server.csr")}));
        QVERIFY(openssl({"x509", "-req", "-days", "2", "-in", file("server.csr"), "-CA", file("ca.pem"), "-CAkey",
                         file("ca.key"), "-CAcreateserial", "-extfile", file("ext.cnf"), "-out", file("server.pem")}));
        MosquittoBroker broker;
        broker.useTls(file("ca.pem"), file("server.pem"), file("server.key"));
        QVERIFY(broker.start());
        TopicReader reader;
        // By address: a name may resolve to ::1 first, where the broker is not.
        QVERIFY(reader.start(broker.port(), "qle/#", {"-h", "127.0.0.1", "--cafile", file("ca.pem")}));

        QString error;
        const std::optional<MqttSettings> s =
            MqttSettings::fromUrl(QString("mqtts://127.0.0.1:%1/qle?bench=bench-tls").arg(broker.port()), &error);
        QVERIFY2(s, qPrintable(error));
        MqttSettings labCa = *s;
        labCa.caFile = file("ca.pem");
        const auto client = clientFor(labCa);
        client->start();
        QTRY_VERIFY_WITH_TIMEOUT(client->isConnected(), 10000);
        QVERIFY(reader.waitFor("qle/bench-tls/status", [](const auto &m) { return m.payload == "online"; }));

        const auto unknownCa = clientFor(*s);
        QSignalSpy status(unknownCa.get(), &MqttClient::statusText);
        unknownCa->start();
        QTRY_VERIFY_WITH_TIMEOUT(status.count() >= 4, 15000);
        // libmosquitto 2.0.11 fails a handshake in connect_async at times, and
        // at times in its thread, which then ends without a callback: tried
        // again all the same, the cause told either way.
        const QString failed = QString("MQTT broker 127.0.0.1:%1 not reachable (").arg(broker.port());
        for (qsizetype i = 1; i < status.size(); ++i) {
            const QString line = status.at(i).first().toString();
            QVERIFY2(line.startsWith(failed) && line.endsWith("), retrying in 1 s"), qPrintable(line));
            QVERIFY2(line.contains("TLS") || line.contains("certificate verify failed"), qPrintable(line));
        }
        QVERIFY(!unknownCa->isConnected());
    }

    // Commands from the broker: refused unless allowed, else applied as the
    // control port applies them, the limits checked first.
    void commands_data()
    {
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("sent");
        QTest::newRow("not allowed") << false << "VOLT 1,5"
                                     << "ERR commands not allowed on this bench"
                                     << "";
        QTest::newRow("voltage") << true << "VOLT 2,7.5"
                                 << "OK"
                                 << ":CHAN2:VOLT 7.5";
        QTest::newRow("out of range") << true << "VOLT 2,99"
                                      << "ERR out of range 0 to 30"
                                      << "";
        QTest::newRow("output") << true << "OUTP OFF"
                                << "OK"
                                << ":OUTP:STAT 0";
        QTest::newRow("coupling") << true << "COUP INDEP"
                                  << "OK"
                                  << ":OUTP:COUP:TRAC 0";
        QTest::newRow("a query") << true << "MEAS:VOLT? 1"
                                 << "ERR not a set command"
                                 << "";
    }
    void commands()
    {
        if (!brokerInstalled())
            QSKIP("mosquitto is not installed");
        QFETCH(bool, allowed);
        QFETCH(QString, command);
        QFETCH(QString, reply);
        QFETCH(QString, sent);
        MosquittoBroker broker;
        QVERIFY(broker.start());
        MqttSettings s = settingsFor(broker.port(), "bench-5");
        s.allowCommands = allowed;
        const auto client = clientFor(s);
        MqttCommands commands(*client);
        commands.attach(instrument.get());
        client->start();
        QTRY_VERIFY(client->isConnected());
        TopicReader reader;
        QVERIFY(reader.start(broker.port(), "qle/bench-5/command/reply"));
        const QStringList before = sim.commands();
        QVERIFY(TopicReader::publish(broker.port(), "qle/bench-5/command", command.toUtf8(), {"-q", "1"}));
        const std::optional<TopicReader::Message> answer = reader.waitFor("qle/bench-5/command/reply");
        QVERIFY(answer);
        QCOMPARE(QString::fromUtf8(answer->payload), reply);
        QVERIFY(!answer->retained);
        QCOMPARE(answer->qos, 1);
        QCOMPARE(sim.commands().mid(before.size()), sent.isEmpty() ? QStringList() : QStringList{sent});
    }
};

QTEST_GUILESS_MAIN(TestMqtt)
#include "tst_mqtt.moc"
