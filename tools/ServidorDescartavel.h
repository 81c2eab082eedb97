#pragma once
/// A throw-away private PostgreSQL with the demonstration data, for the picture tool and the
/// benchmarks: a folder of its own under /tmp (removed when the object goes), the server in it,
/// and connections to its database "pesagem" prepared as the launcher prepares its own.
///
///     ServidorDescartavel servidor(QStringLiteral("pesagem-bench"));
///     servidor.prepara();                                   // started, demonstration data loaded
///     QSqlDatabase db = servidor.conecta(QStringLiteral("bench"));
///     ... servidor.server().stop();

#include "platform/pgserver/PrivateServer.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <stdexcept>

namespace pesagem::tools {

class ServidorDescartavel {
public:
    /// The folder /tmp/`nome`-XXXXXX and the server's object; nothing is started yet.
    explicit ServidorDescartavel(const QString &nome)
        : m_dir(QStringLiteral("/tmp/%1-XXXXXX").arg(nome)),
          m_server(pastaDoServidor(m_dir), pgserver::PrivateServer::Mode::Tests)
    {
        // The server's own cache sized as for a server that holds years of lots (the default,
        // 128 MB, is PostgreSQL's least), so that after the bench's year an insert finds its
        // index pages there, as at a plant, rather than in the system's cache.
        m_server.setSettings({QStringLiteral("shared_buffers=1GB")});
    }

    pgserver::PrivateServer &server() { return m_server; }
    /// A file of the throw-away folder (removed with it).
    QString arquivo(const QString &nome) const { return m_dir.filePath(nome); }

    /// Starts the server and loads the database "pesagem" with the demonstration data.
    void prepara()
    {
        m_server.start();
        m_server.createEnterpriseDatabase(QStringLiteral("pesagem"), true);
    }

    /// Opens the connection `conexao` to `banco` ("pesagem" unless said) as the operator, with the
    /// module's date style and company 1 as the session's company. Throws std::runtime_error with
    /// the driver's text.
    QSqlDatabase conecta(const QString &conexao, const QString &banco = QStringLiteral("pesagem"))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), conexao);
        db.setHostName(m_server.socketDir());
        db.setPort(m_server.port());
        db.setDatabaseName(banco);
        db.setUserName(QStringLiteral("operador"));
        if (!db.open())
            throw std::runtime_error(db.lastError().text().toStdString());
        QSqlQuery(db).exec(QStringLiteral("SET DateStyle TO ISO, DMY"));
        QSqlQuery(db).exec(QStringLiteral("CALL novra.pkg_novra_set_empresa(1)"));
        return db;
    }

private:
    /// The server's folder inside `dir`. As root the server runs as the postgres user, who must
    /// reach it.
    static QString pastaDoServidor(const QTemporaryDir &dir)
    {
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                              QFileDevice::ExeOther);
        return dir.path() + QStringLiteral("/db");
    }

    QTemporaryDir m_dir;
    pgserver::PrivateServer m_server;
};

} // namespace pesagem::tools
