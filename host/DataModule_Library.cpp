#include "host/DataModule_Library.h"

#include "host/Localizer.h"
#include "platform/db/Format.h"
#include "platform/db/Secret.h"
#include "platform/db/TempQuery.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

namespace pesagem::host {

namespace {
TDataModule_Library *g_dataModule = nullptr;
}

TDataModule_Library *DataModule_Library()
{
    return g_dataModule;
}

TDataModule_Library::TDataModule_Library(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("DataModule_Library"));
    siLangDispatcher_Main = new ui::LangDispatcher(this);
    ui::LangDispatcher::setMain(siLangDispatcher_Main);
    // Parameters for a connection of the component's own, before the host hands its session
    // over. The account and the server are settings of the host, never built in.
    Database1.params() = QStringList{
        QStringLiteral("SERVER NAME="),
        QStringLiteral("USER NAME="),
        QStringLiteral("PASSWORD="),
        QStringLiteral("DEFAULT COMPANY=1"),
    };
    Database1.afterConnect = [this](db::Database &) { Database1AfterConnect(); };
    g_dataModule = this;
}

TDataModule_Library::~TDataModule_Library()
{
    if (m_localizer)
        QCoreApplication::removeTranslator(m_localizer.get());
    if (ui::LangDispatcher::main() == siLangDispatcher_Main)
        ui::LangDispatcher::setMain(nullptr);
    if (g_dataModule == this)
        g_dataModule = nullptr;
}

QString TDataModule_Library::rolePassword()
{
    const QString env = qEnvironmentVariable("PESAGEM_ROLE_PASSWORD");
    if (!env.isEmpty())
        return env;
    QSettings settings(QStringLiteral("pesagem"), QStringLiteral("carcacapesagem"));
    return settings.value(QStringLiteral("database/rolePassword")).toString();
}

void TDataModule_Library::DataModuleCreate(const QString &hostDir)
{
    const QString dir = hostDir.isEmpty() ? QCoreApplication::applicationDirPath() : hostDir;
    const QString file = dir + QStringLiteral("/traducaodevexpress.ini");
    if (!QFileInfo::exists(file))
        return;
    auto localizer = std::make_unique<Localizer>();
    if (!localizer->load(file, 1))
        return;
    QCoreApplication::installTranslator(localizer.get());
    m_localizer = std::move(localizer);
    m_localizerActive = true;
}

void TDataModule_Library::Database1AfterConnect()
{
    // The role NOVRA_USER is enabled with its password, a setting of the module. The password
    // travels as an out-of-line parameter, so that no log of statements holds it.
    db::execSecret(Database1.connection(), QStringLiteral("CALL novra.set_role_novra_user($1)"),
                   {rolePassword()});
    db::TempQuery q(db::kDataBase);
    q->sql() << "CALL novra.set_nls_parameters()";
    q->execSql();
    q->sql().clear();
    q->sql() << "CALL novra.pkg_novra_set_empresa(:empresa)";
    double empresa = 1;
    try {
        const QString text = Database1.paramValue(QStringLiteral("DEFAULT COMPANY"));
        if (!text.trimmed().isEmpty())
            empresa = fmt::strToFloat(text);
    } catch (const fmt::ConvertError &) {
        empresa = 1;
    }
    q->paramByName(QStringLiteral("empresa")).setDouble(empresa);
    q->execSql();
}

} // namespace pesagem::host
