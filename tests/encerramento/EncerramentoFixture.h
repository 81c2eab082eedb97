#pragma once
// The weighing window on a fresh clone of the demonstration data, for closing and reopening
// lots: dialogs answered by the seam (questions Yes unless a test says otherwise), failures
// collected instead of shown, controls reached by their object names.
#include "framework/C_NumEdit.h"
#include "framework/C_PesquisaGlobal5.h"
#include "framework/PesquisaCompartilhada.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Guard.h"
#include "tests/support/TestDatabase.h"
#include "weighing/U_CarcacaPesagem.h"

#include <QApplication>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>

namespace pesagem::test {

class EncerramentoFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_db = std::make_unique<ScratchDatabase>(QStringLiteral("encerramento_host"));
        m_database = std::make_unique<db::Database>(QStringLiteral("Data_Base"));
        m_database->attach(m_db->connectionName());
        m_pesquisa = std::make_unique<framework::TF_PesquisaGlobal5>();
        framework::DefinePesquisaCompartilhada(m_pesquisa.get());
        ui::setErrorHandler([this](const QString &m) { m_erros << m; });
        responde = [](const ui::DialogRecord &r) {
            return r.kind == ui::MsgKind::Confirmation ? ui::Button::Yes : ui::Button::Ok;
        };
        ui::DialogSeam::clear();
        ui::DialogSeam::install([this](const ui::DialogRecord &r) { return responde(r); });
    }
    void TearDown() override
    {
        m_janela.reset();
        ui::DialogSeam::uninstall();
        ui::setErrorHandler(nullptr);
        framework::DefinePesquisaCompartilhada(nullptr);
        m_pesquisa.reset();
        m_database.reset();
        m_db.reset();
    }

    weighing::TF_CarcacaPesagem &abre()
    {
        m_janela = std::make_unique<weighing::TF_CarcacaPesagem>();
        m_janela->show();
        return *m_janela;
    }
    /// Types a lot into the lot edit and leaves it, as the operator does.
    void escolheLote(double lote)
    {
        auto *edit = m_janela->findChild<framework::TNumEdit *>(QStringLiteral("NumEdit1"));
        ASSERT_NE(edit, nullptr);
        edit->setValue(lote);
        ui::guard([edit] { edit->OnExit(*edit); });
    }
    QToolButton *encerrar() const
    {
        return m_janela->findChild<QToolButton *>(QStringLiteral("SpeedButton3"));
    }
    /// The texts of the dialogs shown so far.
    static QStringList textos()
    {
        QStringList t;
        for (const ui::DialogRecord &r : ui::DialogSeam::records())
            t << r.text;
        return t;
    }
    QVariant valor(const QString &sql) const { return scalar(m_db->db(), sql); }
    int conta(const QString &sql) const { return valor(sql).toInt(); }
    void exec(const QString &sql) const { test::exec(m_db->db(), sql); }
    bool loteEncerrado(int lote) const
    {
        return !valor(QStringLiteral(
                          "select data_encerramento from novra_pec.lote_abate where id_lote_abate = %1")
                          .arg(lote))
                    .isNull();
    }
    int quartos(int lote) const
    {
        return conta(
            QStringLiteral("select count(*) from novra_pcp.estoque_quarteio where id_lote_abate = %1")
                .arg(lote));
    }

    /// How the seam answers; confirmations Yes and everything else OK unless a test changes it.
    std::function<ui::Button(const ui::DialogRecord &)> responde;
    std::unique_ptr<ScratchDatabase> m_db;
    std::unique_ptr<db::Database> m_database;
    std::unique_ptr<framework::TF_PesquisaGlobal5> m_pesquisa;
    std::unique_ptr<weighing::TF_CarcacaPesagem> m_janela;
    QStringList m_erros;
};

} // namespace pesagem::test
