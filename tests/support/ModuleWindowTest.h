#pragma once
/// A window test on a fresh clone of the demonstration database per test (FreshModuleDatabaseTest:
/// the module's database component "Data_Base" attached to it), the shared lookup dialog defined, the
/// messages of the error dialog collected in m_erros, and every dialog answered and recorded by the dialog
/// seam (m_resposta, or `responde` when a fixture or test sets it). TearDown undoes it all in reverse.
///
///     class LotWindowTest : public pesagem::test::ModuleWindowTest {
///     protected: LotWindowTest() : ModuleWindowTest(QStringLiteral("lot_window_host")) {} };
///     TEST_F(LotWindowTest, ...) { m_resposta = ui::Button::No; ...; EXPECT_TRUE(m_erros.isEmpty()); }
///
/// A fixture names its clone's connection through the constructor; one that opens windows closes
/// them in its own TearDown before calling this one, so that they go while the seam still answers.

#include "framework/C_PesquisaGlobal5.h"
#include "framework/PesquisaCompartilhada.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/ModuleDatabaseTest.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>

namespace pesagem::test {

class ModuleWindowTest : public FreshModuleDatabaseTest {
protected:
    /// `conexao` names the clone's connection.
    explicit ModuleWindowTest(QString conexao) : FreshModuleDatabaseTest(std::move(conexao)) {}

    void SetUp() override
    {
        FreshModuleDatabaseTest::SetUp();
        m_pesquisa = std::make_unique<framework::TF_PesquisaGlobal5>();
        framework::DefinePesquisaCompartilhada(m_pesquisa.get());
        ui::setErrorHandler([this](const QString &m) { m_erros << m; });
        ui::DialogSeam::clear();
        ui::DialogSeam::install(
            [this](const ui::DialogRecord &r) { return responde ? responde(r) : m_resposta; });
    }
    void TearDown() override
    {
        ui::DialogSeam::uninstall();
        ui::setErrorHandler(nullptr);
        framework::DefinePesquisaCompartilhada(nullptr);
        m_pesquisa.reset();
        FreshModuleDatabaseTest::TearDown();
    }

    /// The texts of the dialogs shown so far.
    static QStringList textos()
    {
        QStringList t;
        for (const ui::DialogRecord &r : ui::DialogSeam::records())
            t << r.text;
        return t;
    }

    std::unique_ptr<framework::TF_PesquisaGlobal5> m_pesquisa;
    /// The messages the error dialog would have shown.
    QStringList m_erros;
    /// The seam's answer to every dialog while `responde` is empty.
    ui::Button m_resposta = ui::Button::Ok;
    /// How the seam answers, when set.
    std::function<ui::Button(const ui::DialogRecord &)> responde;
};

} // namespace pesagem::test
