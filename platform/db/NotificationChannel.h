#pragma once
/// Listening on a notification channel of the server (PostgreSQL LISTEN/NOTIFY) through the
/// connection of a database component, for as long as the object listens:
///
///     db::NotificationChannel canal(QStringLiteral("Data_Base"), QStringLiteral("pesagem_lote"));
///     connect(&canal, &db::NotificationChannel::notified, this,
///             [](const QString &payload, bool ownSession) { ... });
///     if (!canal.listen()) ... canal.errorText() ...
///     ...
///     canal.isListening();   // asks the connection, not the server: no statement is sent
///     canal.stop();          // also done by the destructor
///
/// The server delivers a notification once the transaction that sent it commits (a rolled-back
/// one sends nothing), and only while this session is outside a transaction; the driver passes
/// it on from the event loop. `ownSession` is true for a notification that this very session
/// sent (a change this program made itself).
///
/// Several objects may listen on one channel of one connection (two windows of one run share
/// the host's session): the connection keeps listening until the last of them stops.

#include <QObject>
#include <QPointer>
#include <QSqlDriver>
#include <QString>

namespace pesagem::db {

class NotificationChannel : public QObject {
    Q_OBJECT
public:
    NotificationChannel(const QString &databaseName, const QString &channel, QObject *parent = nullptr);
    /// Stops listening.
    ~NotificationChannel() override;
    NotificationChannel(const NotificationChannel &) = delete;
    NotificationChannel &operator=(const NotificationChannel &) = delete;

    QString channel() const { return m_channel; }

    /// Starts listening on the component's connection (LISTEN). True when it listens (also when
    /// it did already); false, with errorText(), when the component has no connection, the
    /// connection is lost, the session is inside a transaction (a LISTEN there would be undone
    /// by a rollback) or the server refuses.
    bool listen();
    /// Stops listening (UNLISTEN when it was the last listener of the channel on that
    /// connection, and the connection is still there). Never throws.
    void stop();
    /// Whether it listens now: started, the connection open and not lost, and the driver still
    /// subscribed to the channel. Asks only the client side of the connection.
    bool isListening() const;
    /// Whether the connection it listened on (or the component's connection) is lost.
    bool connectionLost() const;
    /// Why the last listen() failed.
    QString errorText() const { return m_error; }

signals:
    /// A notification of the channel arrived, with its payload.
    void notified(const QString &payload, bool ownSession);

private:
    void onNotification(const QString &name, QSqlDriver::NotificationSource source, const QVariant &payload);

    QString m_databaseName;
    QString m_channel;
    QString m_error;
    /// The driver of the connection it listens on, while it listens.
    QPointer<QSqlDriver> m_driver;
};

} // namespace pesagem::db
