/*
 * Drives a loopback HTTP server on a thread of its own from the thread that owns this object.
 * start builds the thread and the server, moves the server there, asks it through ServerCall to
 * listen, then hands the resulting base addresses to the shared FakeServiceState and loads the
 * fixtures. Route, fault and log methods go straight to that state, which has its own lock, while
 * work that must run on the server's thread (listening, closing, releasing stalls) crosses through
 * ServerCall::run and blocks until it is done. stop reverses start: the server closes and moves
 * itself back before its thread is quit and it is deleted.
 */
#include "FakeWebService.h"

#include "FakeHttpServer.h"
#include "FakeServiceState.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QTextStream>
#include <QThread>

#include <condition_variable>
#include <functional>
#include <mutex>

// Runs work on the server's thread and waits for it. It is made before that thread starts, and the
// work crosses under its own standard lock: Qt's event queue, which only carries the wake-up, is
// invisible to thread checkers, so nothing of ours may travel in the posted event itself (a
// captured value or a lock made after the thread started would be seen as raced).
class FakeWebService::ServerCall : public QObject
{
public:
    using QObject::QObject;

    // Test thread.
    void run(const std::function<void()> &work)
    {
        // The lock is held from before the post until wait releases it, so customEvent cannot see
        // m_work before it is set. m_work points at the caller's own function object, which lives
        // only because run blocks until m_done is true.
        std::unique_lock<std::mutex> guard(m_lock);
        m_work = &work;
        m_done = false;
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
        // The predicate also covers spurious wake-ups and a notify that arrives before this thread
        // starts waiting.
        m_doneChanged.wait(guard, [this]() { return m_done; });
        // Reset under the reacquired lock, so a later stray event finds no work and only sets
        // m_done.
        m_work = nullptr;
    }

protected:
    // Server thread. Reached through QObject::event, so that not even the event's type is read
    // here before the lock is held.
    void customEvent(QEvent *) override
    {
        // The work runs with the lock held and run's caller parked in wait, so the work must not
        // call run itself: this thread already holds the lock, which is not recursive.
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_work)
            (*m_work)();
        m_done = true;
        m_doneChanged.notify_one();
    }

private:
    std::condition_variable m_doneChanged;
    std::mutex m_lock; // guards the two below
    // Points at run's argument on the calling thread's stack, only for the length of one run call.
    const std::function<void()> *m_work = nullptr;
    bool m_done = false;
};

// The state is made once and outlives every start/stop run; each server gets a raw pointer to it.
FakeWebService::FakeWebService(QObject *parent)
    : QObject(parent)
    , m_state(std::make_unique<FakeServiceState>())
{
}

FakeWebService::~FakeWebService()
{
    // Members are destroyed after this body, so stopping here joins the thread and deletes the
    // server while m_state, which the server points at, still exists.
    stop();
}

bool FakeWebService::start(bool withDefaultFixtures)
{
    // A second start while running keeps the current routes, faults and log and reports success.
    if (m_thread)
        return true;
    // A new run starts from nothing: no routes, faults or log of an earlier one.
    m_state->clearRoutes();
    m_state->clearFaults();
    m_state->clearLog();
    // The thread and the server are owned through raw pointers here and deleted in stop.
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("FakeWebService"));
    m_server = new FakeHttpServer(m_state.get());
    // A child of the server: it moves with it, and goes with it.
    m_call = new ServerCall(m_server);
    m_server->moveToThread(m_thread);
    m_thread->start();
    bool listening = false;
    QHash<FakeHost, quint16> ports;
    FakeHttpServer *server = m_server;
    // listening and ports are captured by reference; they are written on the server thread and
    // read here only after run has returned through ServerCall's lock.
    m_call->run([server, &listening, &ports]() {
        listening = server->listenAll();
        ports = server->ports();
    });
    // A failed listen tears everything down again, so a false start leaves isRunning false.
    if (!listening) {
        stop();
        return false;
    }
    // Must be stored before the loop below, because baseUrl reads the ports through port().
    m_ports = ports;
    QHash<FakeHost, QString> bases;
    for (FakeHost host : kAllFakeHosts)
        bases.insert(host, baseUrl(host));
    m_state->setBases(bases, serviceHostName());
    // A fixture failure also stops the server; both false returns leave the service stopped.
    if (withDefaultFixtures && !loadFixtures(defaultFixtureDir())) {
        stop();
        return false;
    }
    return true;
}

void FakeWebService::stop()
{
    // Also reached when the destructor follows an explicit stop.
    if (!m_thread)
        return;
    // Only the server's own thread may hand it over; back here it is deleted once its thread
    // has ended.
    QThread *home = QThread::currentThread();
    FakeHttpServer *server = m_server;
    // moveToThread may only be called from the object's current thread, so both calls run on the
    // server's thread; the child ServerCall moves back with the server.
    m_call->run([server, home]() {
        server->closeAll();
        server->moveToThread(home);
    });
    // The thread must have finished before the server it ran is deleted.
    m_thread->quit();
    m_thread->wait();
    // Deleting the server also deletes m_call, its child, which is why m_call is only nulled.
    delete m_server;
    delete m_thread;
    m_thread = nullptr;
    m_server = nullptr;
    m_call = nullptr;
    m_ports.clear();
}

bool FakeWebService::isRunning() const
{
    return m_thread != nullptr;
}

quint16 FakeWebService::port(FakeHost host) const
{
    return m_ports.value(host);
}

QString FakeWebService::baseUrl(FakeHost host) const
{
    return QStringLiteral("http://%1:%2").arg(serviceHostName()).arg(port(host));
}

FakeWebService::Hosts FakeWebService::hosts() const
{
    return Hosts{baseUrl(FakeHost::Service), baseUrl(FakeHost::Site), baseUrl(FakeHost::Account),
                 baseUrl(FakeHost::Image)};
}

bool FakeWebService::writeHostsIni(const QString &iniPath, const QList<QPair<QString, QString>> &extra) const
{
    QSettings ini(iniPath, QSettings::IniFormat);
    ini.setValue(QStringLiteral("hosts/service"), baseUrl(FakeHost::Service));
    ini.setValue(QStringLiteral("hosts/site"), baseUrl(FakeHost::Site));
    ini.setValue(QStringLiteral("hosts/account"), baseUrl(FakeHost::Account));
    ini.setValue(QStringLiteral("hosts/image"), baseUrl(FakeHost::Image));
    for (const auto &[key, value] : extra)
        ini.setValue(key, value);
    // Every key is set before this one sync; status then reports any write or format error.
    ini.sync();
    return ini.status() == QSettings::NoError;
}

void FakeWebService::setAnswer(FakeHost host, const QString &match, const FakeAnswer &answer,
                               const QByteArray &method)
{
    m_state->addAnswer(host, method, match, answer);
}

void FakeWebService::setHandler(FakeHost host, const QString &match, const FakeServiceState::Handler &handler,
                                const QByteArray &method)
{
    m_state->addHandler(host, method, match, handler);
}

void FakeWebService::serveFile(FakeHost host, const QString &path, const QByteArray &data,
                               const QByteArray &contentType)
{
    // File routes answer any method.
    m_state->addFile(host, "*", path, data, contentType);
}

bool FakeWebService::serveFileFrom(FakeHost host, const QString &path, const QString &localFile,
                                   const QByteArray &contentType)
{
    QFile file(localFile);
    // An unreadable file adds no route.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    serveFile(host, path, file.readAll(), contentType);
    return true;
}

void FakeWebService::setFault(FakeHost host, const QString &match, const FakeFault &fault)
{
    m_state->addFault(host, match, fault);
}

void FakeWebService::clearFaults()
{
    m_state->clearFaults();
}

void FakeWebService::setRawBehaviour(FakeHost host, const QString &path,
                                     const FakeHttpConnection::RawBehaviour &raw)
{
    // While stopped, nothing is kept. The server object is reached directly from this thread here,
    // not through ServerCall.
    if (m_server)
        m_server->setRawBehaviour(host, path, raw);
}

void FakeWebService::releaseStalls()
{
    if (!m_server)
        return;
    // Copied so that the lambda captures the pointer value rather than this.
    FakeHttpServer *server = m_server;
    m_call->run([server]() { server->releaseStalls(); });
}

void FakeWebService::clearRawBehaviours()
{
    if (m_server)
        m_server->clearRawBehaviours();
}

void FakeWebService::clearAnswers()
{
    m_state->clearRoutes();
}

bool FakeWebService::restoreDefaults()
{
    // Same reset as start, but the server keeps running on its ports; raw behaviours are left as
    // they are.
    m_state->clearRoutes();
    m_state->clearFaults();
    m_state->clearLog();
    return loadFixtures(defaultFixtureDir());
}

QString FakeWebService::defaultFixtureDir()
{
    return QStringLiteral(FAKESERVICE_FIXTURE_DIR);
}

bool FakeWebService::loadFixtures(const QString &dir)
{
    QFile index(QDir(dir).filePath(QStringLiteral("routes.txt")));
    if (!index.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qWarning("fake service: cannot read %s", qPrintable(index.fileName()));
        return false;
    }
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QTextStream in(&index);
    int lineNumber = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        ++lineNumber;
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Fields are split on runs of blanks, so none may contain one. Each route line has six:
        // host, method, match, status, content type, and a body file relative to dir or "-".
        const QStringList fields = line.split(blanks);
        FakeHost host;
        // A bad line fails the whole load, but routes from earlier lines stay added.
        if (fields.size() != 6 || !fakeHostFromName(fields.at(0), &host)) {
            qWarning("fake service: %s:%d: bad route", qPrintable(index.fileName()), lineNumber);
            return false;
        }
        const QByteArray method = fields.at(1).toLatin1();
        const QString match = fields.at(2);
        const QString status = fields.at(3);
        const QByteArray contentType = fields.at(4).toLatin1();
        QByteArray body;
        if (fields.at(5) != QLatin1String("-")) {
            QFile file(QDir(dir).filePath(fields.at(5)));
            if (!file.open(QIODevice::ReadOnly)) {
                qWarning("fake service: %s:%d: cannot read %s", qPrintable(index.fileName()), lineNumber,
                         qPrintable(file.fileName()));
                return false;
            }
            body = file.readAll();
        }
        // The status word "range" makes a Range-served file instead of a fixed answer.
        if (status == QLatin1String("range")) {
            m_state->addFile(host, method, match, body, contentType);
            continue;
        }
        // A status that is not a number becomes 0 through toInt.
        FakeAnswer answer = FakeAnswer::text(body, status.toInt(), contentType);
        // Placeholders are expanded only in non-binary bodies, so image, audio and octet-stream
        // bytes go out unchanged.
        answer.expandPlaceholders = !contentType.startsWith("image/") && !contentType.startsWith("audio/") &&
                                    !contentType.startsWith("application/octet-stream");
        m_state->addAnswer(host, method, match, answer);
    }
    return true;
}

QList<FakeRequest> FakeWebService::requests() const
{
    return m_state->log();
}

QList<FakeRequest> FakeWebService::requests(FakeHost host) const
{
    QList<FakeRequest> result;
    // The log is a deep copy, so filtering runs outside the state's lock.
    const auto all = m_state->log();
    for (const FakeRequest &request : all) {
        if (request.host == host)
            result << request;
    }
    return result;
}

QList<FakeRequest> FakeWebService::requestsTo(FakeHost host, const QString &path) const
{
    QList<FakeRequest> result;
    const auto all = m_state->log();
    for (const FakeRequest &request : all) {
        if (request.host == host && request.path() == path)
            result << request;
    }
    return result;
}

int FakeWebService::requestCount() const
{
    return m_state->logSize();
}

void FakeWebService::clearRequests()
{
    m_state->clearLog();
}

bool FakeWebService::waitForRequests(int count, int timeoutMs) const
{
    // The deadline starts at construction; a count already reached returns true without checking
    // it.
    QDeadlineTimer deadline(timeoutMs);
    while (m_state->logSize() < count) {
        if (deadline.hasExpired())
            return false;
        // Processing this thread's events lets a test's own network replies progress while it
        // waits; the short sleep keeps the loop from spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}
