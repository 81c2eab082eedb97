#pragma once
// The weighing window on a fresh clone of the demonstration data, for closing and reopening
// lots: dialogs answered by the seam (questions Yes unless a test says otherwise), failures
// collected instead of shown, controls reached by their object names.
#include "framework/C_NumEdit.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Guard.h"
#include "tests/support/ModuleWindowTest.h"
#include "weighing/window/U_CarcacaPesagem.h"

#include <QApplication>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>

namespace pesagem::test {

class EncerramentoFixture : public ModuleWindowTest {
protected:
    EncerramentoFixture() : ModuleWindowTest(QStringLiteral("encerramento_host")) {}
    void SetUp() override
    {
        ModuleWindowTest::SetUp();
        // Questions Yes, everything else OK, unless a test changes it.
        responde = [](const ui::DialogRecord &r) {
            return r.kind == ui::MsgKind::Confirmation ? ui::Button::Yes : ui::Button::Ok;
        };
    }
    void TearDown() override
    {
        m_janela.reset();
        ModuleWindowTest::TearDown();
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
    QVariant valor(const QString &sql) const { return scalar(m_db->db(), sql); }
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

    std::unique_ptr<weighing::TF_CarcacaPesagem> m_janela;
};

} // namespace pesagem::test
