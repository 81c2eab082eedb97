#pragma once
/// The module's data module: the one database component Database1 ("Data_Base"), the
/// translation dispatcher siLangDispatcher_Main and the localizer of Qt's own texts.
/// Created at load by the start-up, freed by LibExit.

#include "platform/db/Database.h"
#include "platform/db/DatabaseName.h"
#include "platform/ui/LangDispatcher.h"

#include <QObject>
#include <QString>
#include <QTranslator>

#include <memory>

namespace pesagem::host {

class TDataModule_Library : public QObject {
    Q_OBJECT
public:
    explicit TDataModule_Library(QObject *parent = nullptr);
    ~TDataModule_Library() override;

    db::Database Database1{db::kDataBase};
    ui::LangDispatcher *siLangDispatcher_Main = nullptr;
    /// Active when "traducaodevexpress.ini" was found beside the host's executable.
    bool cxLocalizerActive() const { return m_localizerActive; }

    /// The password of the role NOVRA_USER: the setting "database/rolePassword" of the
    /// module's settings file, overridden by the environment variable PESAGEM_ROLE_PASSWORD.
    static QString rolePassword();

    /// Creation step: loads "traducaodevexpress.ini" from the folder of the host's
    /// executable (`hostDir`; default: the application's folder).
    void DataModuleCreate(const QString &hostDir = {});
    /// After Database1 opened a connection of its own: enables the role, sets the session's
    /// date settings and its company from "DEFAULT COMPANY" (1 when absent or not a number).
    void Database1AfterConnect();

private:
    bool m_localizerActive = false;
    std::unique_ptr<QTranslator> m_localizer;
};

/// The data module while the library is loaded, or nullptr.
TDataModule_Library *DataModule_Library();

} // namespace pesagem::host
