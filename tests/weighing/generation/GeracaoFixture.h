#pragma once
// The fixture of the address and generation tests: a fresh clone of the demonstration
// database per test with Data_Base attached, the shared lookup dialog, dialogs answered and
// recorded by the seam, errors of the error dialog recorded.
#include "framework/C_NumEdit.h"
#include "platform/db/Database.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Guard.h"
#include "tests/support/ModuleWindowTest.h"
#include "weighing/window/U_CarcacaPesagem.h"

#include <QApplication>

#include <memory>

namespace pesagem::test {

class GeracaoFixture : public ModuleWindowTest {
protected:
    GeracaoFixture() : ModuleWindowTest(QStringLiteral("pesagem_geracao")) {}
    void TearDown() override
    {
        m_pesagem.reset();
        ModuleWindowTest::TearDown();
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

    QVariant valor(const QString &sql) const { return test::scalar(m_db->db(), sql); }

    std::unique_ptr<weighing::TF_CarcacaPesagem> m_pesagem;
};

} // namespace pesagem::test
