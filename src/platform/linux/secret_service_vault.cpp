#include "platform/linux/secret_service_vault.h"

#include "platform/log.h"
#include "platform/secure_memory.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <qt6keychain/keychain.h>

#include <condition_variable>
#include <mutex>

namespace kxra::platform {

namespace {

bool secretServiceAnswers(std::chrono::milliseconds timeout)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // A ping also starts a keyring the bus only knows how to activate.
    const QDBusMessage ping = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
        QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.DBus.Peer"),
        QStringLiteral("Ping"));
    return bus.call(ping, QDBus::Block, static_cast<int>(timeout.count())).type()
        == QDBusMessage::ReplyMessage;
}

} // namespace

struct SecretServiceVault::Answer {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    QKeychain::Error error = QKeychain::OtherError;
    std::string input; // the text a write job stores
    std::string text; // the text a read job found

    ~Answer()
    {
        secureWipe(input);
        secureWipe(text);
    }
};

SecretServiceVault::SecretServiceVault(std::string scope, std::chrono::milliseconds timeout)
    : m_scope(std::move(scope))
    , m_timeout(timeout)
    , m_thread(std::make_unique<QThread>())
    , m_home(new QObject)
{
    m_thread->setObjectName(QStringLiteral("secret-service"));
    m_home->moveToThread(m_thread.get());
}

bool SecretServiceVault::connected()
{
    std::call_once(m_connect, [this] {
        m_connected = secretServiceAnswers(m_timeout);
        if (m_connected)
            m_thread->start();
    });
    return m_connected;
}

SecretServiceVault::~SecretServiceVault()
{
    m_thread->quit();
    if (!m_thread->wait(QDeadlineTimer(m_timeout))) {
        // Its event loop never blocks, so this does not happen; destroying a running
        // QThread would end the program, so it is left to the process's end.
        KXRA_WARN() << "the Secret Service thread did not end";
        (void)m_thread.release();
        return;
    }
    delete m_home; // with any job that never finished
}

std::string SecretServiceVault::itemKey(const std::string& name) const
{
    return name + " " + m_scope;
}

std::shared_ptr<SecretServiceVault::Answer> SecretServiceVault::run(
    const JobMaker& makeJob, const std::string& input)
{
    if (!connected() || m_silent)
        return nullptr;
    auto answer = std::make_shared<Answer>();
    answer->input = input;
    QObject* home = m_home;
    QMetaObject::invokeMethod(
        home,
        [home, makeJob, answer] {
            QKeychain::Job* job = makeJob(home, *answer);
            job->setAutoDelete(true);
            // Never QtKeychain's plain-text fallback file: the point is to keep the key
            // out of the user's files.
            job->setInsecureFallback(false);
            QObject::connect(job, &QKeychain::Job::finished, home, [answer](QKeychain::Job* finished) {
                std::string text;
                if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(finished)) {
                    QString found = read->textData();
                    text = found.toStdString();
                    found.fill(QChar(0));
                }
                const std::lock_guard lock(answer->mutex);
                answer->error = finished->error();
                answer->text = std::move(text);
                answer->finished = true;
                answer->done.notify_all();
            });
            job->start();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(answer->mutex);
    if (!answer->done.wait_for(lock, m_timeout, [&] { return answer->finished; })) {
        m_silent = true;
        KXRA_WARN() << "the Secret Service did not answer within" << m_timeout.count() << "ms";
        return nullptr;
    }
    return answer;
}

bool SecretServiceVault::store(const std::string& name, const std::string& text)
{
    const QString key = QString::fromStdString(itemKey(name));
    const auto answer = run(
        [key](QObject* parent, Answer& a) {
            auto* job = new QKeychain::WritePasswordJob(QString::fromLatin1(kService), parent);
            job->setKey(key);
            QString data = QString::fromStdString(a.input);
            job->setTextData(data);
            data.fill(QChar(0));
            return job;
        },
        text);
    if (answer && answer->error != QKeychain::NoError)
        KXRA_WARN() << "the Secret Service refused the key:" << static_cast<int>(answer->error);
    return answer && answer->error == QKeychain::NoError;
}

std::optional<std::string> SecretServiceVault::load(const std::string& name)
{
    const QString key = QString::fromStdString(itemKey(name));
    const auto answer = run([key](QObject* parent, Answer&) {
        auto* job = new QKeychain::ReadPasswordJob(QString::fromLatin1(kService), parent);
        job->setKey(key);
        return job;
    });
    if (!answer || answer->error != QKeychain::NoError)
        return std::nullopt;
    return std::move(answer->text);
}

void SecretServiceVault::remove(const std::string& name)
{
    const QString key = QString::fromStdString(itemKey(name));
    const auto answer = run([key](QObject* parent, Answer&) {
        auto* job = new QKeychain::DeletePasswordJob(QString::fromLatin1(kService), parent);
        job->setKey(key);
        return job;
    });
    if (answer && answer->error != QKeychain::NoError && answer->error != QKeychain::EntryNotFound)
        KXRA_WARN() << "the Secret Service kept an AutoLogin item:" << static_cast<int>(answer->error);
}

} // namespace kxra::platform
