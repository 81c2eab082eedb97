#pragma once
// The fixture of the address and generation tests: a fresh clone of the demonstration
// database per test with Data_Base attached, the shared lookup dialog, dialogs answered and
// recorded by the seam, errors of the error dialog recorded.
#include "framework/C_NumEdit.h"
#include "framework/C_PesquisaGlobal5.h"
#include "framework/PesquisaCompartilhada.h"
#include "platform/db/Database.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Guard.h"
#include "tests/support/TestDatabase.h"
#include "weighing/U_CarcacaPesagem.h"

#include <QApplication>

#include <memory>

namespace pesagem::test {

class GeracaoFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_db = std::make_unique<ScratchDatabase>(QStringLiteral("pesagem_geracao"));
        m_database = std::make_unique<db::Database>(QStringLiteral("Data_Base"));
        m_database->attach(m_db->connectionName());
        m_pesquisa = std::make_unique<framework::TF_PesquisaGlobal5>();
        framework::DefinePesquisaCompartilhada(m_pesquisa.get());
        ui::setErrorHandler([this](const QString &m) { m_erros << m; });
        ui::DialogSeam::clear();
        ui::DialogSeam::install([this](const ui::DialogRecord &) { return m_resposta; });
    }
    void TearDown() override
    {
        m_pesagem.reset();
        ui::DialogSeam::uninstall();
        ui::setErrorHandler(nullptr);
        framework::DefinePesquisaCompartilhada(nullptr);
        m_pesquisa.reset();
        m_database.reset();
        m_db.reset();
    }

    /// The weighing window, shown, with `lote` typed into its lot edit and the edit left.
    weighing::TF_CarcacaPesagem &abrePesagem(double lote)
    {
        m_pesagem = std::make_unique<weighing::TF_CarcacaPesagem>();
        m_pesagem->show();
        auto *edit = m_pesagem->findChild<framework::TNumEdit *>(QStringLiteral("NumEdit1"));
        EXPECT_NE(edit, nullptr);
        if (edit && lote != 0) {
            edit->setValue(lote);
            ui::guard([edit] { edit->OnExit(*edit); });
        }
        return *m_pesagem;
    }

    QStringList textos() const
    {
        QStringList t;
        for (const ui::DialogRecord &r : ui::DialogSeam::records())
            t << r.text;
        return t;
    }
    void exec(const QString &sql) const { test::exec(m_db->db(), sql); }
    QVariant valor(const QString &sql) const { return test::scalar(m_db->db(), sql); }
    int conta(const QString &sql) const { return valor(sql).toInt(); }

    std::unique_ptr<ScratchDatabase> m_db;
    std::unique_ptr<db::Database> m_database;
    std::unique_ptr<framework::TF_PesquisaGlobal5> m_pesquisa;
    std::unique_ptr<weighing::TF_CarcacaPesagem> m_pesagem;
    QStringList m_erros;
    ui::Button m_resposta = ui::Button::Ok;
};

} // namespace pesagem::test
