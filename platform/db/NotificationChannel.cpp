/*
 * Keeps one object subscribed to a channel on the driver of a named Database's connection, and
 * passes that channel's notifications on as notified(). listen() checks the connection step by
 * step and subscribes only when the driver is not subscribed yet. It also raises a per-channel
 * listener count that is stored as a property on the driver. stop() lowers that count and
 * unsubscribes only when it reaches zero on an open connection that is not lost. The driver is
 * held in a QPointer, so a driver that is destroyed reads as not listening.
 */
#include "platform/db/NotificationChannel.h"

#include "platform/db/Database.h"
#include "platform/db/Secret.h"

#include <QSqlError>
#include <QVariant>

#include <exception>

namespace pesagem::db {

namespace {

/// The number of listeners of `channel` on a driver is kept on the driver itself, so that it
/// goes with the connection.
QByteArray countProperty(const QString &channel)
{
    // The channel "pesagem_lote" gives the property "pesagem_listeners_pesagem_lote"; each channel
    // has its own count on each driver.
    return QByteArrayLiteral("pesagem_listeners_") + channel.toUtf8();
}

} // namespace

NotificationChannel::NotificationChannel(const QString &databaseName, const QString &channel, QObject *parent)
    : QObject(parent), m_databaseName(databaseName), m_channel(channel)
{
}

NotificationChannel::~NotificationChannel()
{
    stop();
}

bool NotificationChannel::listen()
{
    if (m_driver) {
        if (isListening())
            return true;
        // A driver is held but no longer listens, so stop() gives back its count before listening
        // again, and the count is never raised twice for one object.
        stop(); // the connection went, or lost the subscription: start again
    }
    m_error.clear();
    Database *database = Database::byName(m_databaseName);
    QSqlDatabase connection;
    // connection() may throw; any std::exception there counts as no connection.
    try {
        if (database && database->isConnected())
            connection = database->connection();
    } catch (const std::exception &) {
        connection = QSqlDatabase();
    }
    if (!connection.isValid() || !connection.isOpen()) {
        m_error = QStringLiteral("Banco de dados '%1' sem conexão").arg(m_databaseName);
        return false;
    }
    QSqlDriver *driver = connection.driver();
    if (!driver || !driver->hasFeature(QSqlDriver::EventNotifications)) {
        m_error = QStringLiteral("A conexão não recebe notificações do servidor");
        return false;
    }
    if (db::connectionLost(driver)) {
        m_error = QStringLiteral("A conexão com o banco de dados foi perdida");
        return false;
    }
    // database cannot be null here: the connection is only valid when it came from it.
    if (database->inTransaction()) {
        m_error = QStringLiteral("A sessão está dentro de uma transação");
        return false;
    }
    // While it listens, the connection reads what the server says between statements.
    db::routeServerNotices(driver);
    // A second listener of a channel already subscribed on this driver shares the subscription and
    // only raises the count.
    if (!driver->subscribedToNotifications().contains(m_channel) &&
        !driver->subscribeToNotification(m_channel)) {
        m_error = driver->lastError().text();
        return false;
    }
    const QByteArray property = countProperty(m_channel);
    // Two windows listening give a count of 2; the first stop leaves 1 and keeps the subscription.
    driver->setProperty(property.constData(), driver->property(property.constData()).toInt() + 1);
    // The driver's signal carries every channel it is subscribed to; onNotification keeps only
    // this one.
    connect(driver, &QSqlDriver::notification, this, &NotificationChannel::onNotification);
    m_driver = driver;
    return true;
}

void NotificationChannel::stop()
{
    QSqlDriver *driver = m_driver;
    // Cleared before anything else, so a second stop (the destructor after an explicit stop)
    // returns at once without lowering the count again.
    m_driver = nullptr;
    if (!driver)
        return;
    disconnect(driver, nullptr, this, nullptr);
    const QByteArray property = countProperty(m_channel);
    const int listeners = driver->property(property.constData()).toInt() - 1;
    // The stored count never goes below zero.
    driver->setProperty(property.constData(), listeners > 0 ? listeners : 0);
    // No UNLISTEN while others still listen, or on a closed or lost connection, or when the driver
    // already dropped the channel.
    if (listeners > 0 || !driver->isOpen() || db::connectionLost(driver) ||
        !driver->subscribedToNotifications().contains(m_channel))
        return;
    driver->unsubscribeFromNotification(m_channel); // a refusal leaves it listening, unheard
}

bool NotificationChannel::isListening() const
{
    return m_driver && m_driver->isOpen() && !db::connectionLost(m_driver.data()) &&
           m_driver->subscribedToNotifications().contains(m_channel);
}

bool NotificationChannel::connectionLost() const
{
    if (m_driver)
        return db::connectionLost(m_driver.data());
    const Database *database = Database::byName(m_databaseName);
    try {
        return database && database->isConnected() && db::connectionLost(database->connection());
    } catch (const std::exception &) {
        // An exception while asking for the connection reads as not lost.
        return false;
    }
}

void NotificationChannel::onNotification(const QString &name, QSqlDriver::NotificationSource source,
                                         const QVariant &payload)
{
    if (name != m_channel)
        return;
    // ownSession is true only for SelfSource, a notification this same session sent.
    emit notified(payload.toString(), source == QSqlDriver::SelfSource);
}

} // namespace pesagem::db
