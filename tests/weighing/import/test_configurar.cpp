// The import layout editor on the demonstration layouts: what it shows, the position columns
// that follow the format, the checks of the code edits and their lookups, the field rows
// written one by one, saving and dropping the layout, and how the weighing window opens it.
#include "framework/C_PesquisaGlobal5.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/UpdateSql.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DbCheckBox.h"
#include "platform/ui/DbEdit.h"
#include "platform/ui/DbRadioGroup.h"
#include "platform/ui/DbText.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Guard.h"
#include "platform/ui/Modal.h"
#include "tests/support/ModuleWindowTest.h"
#include "tests/support/Operator.h"
#include "weighing/import/U_CarcacaPesagemConfigurar.h"
#include "weighing/lot/ConsultasPesagem.h"
#include "weighing/window/U_CarcacaPesagem.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <memory>

using namespace pesagem;
using pesagem::weighing::TF_CarcacaPesagemConfigurar;
using ui::Button;

namespace {

// Drives the import layout editor through gtest fixtures: each test prepares the demonstration
// database with SQL, opens a company's layout dataset the way the weighing window does, builds the
// editor on it and runs a test body inside a modal runner while the editor is shown. The same
// runner answers the lookup dialog through the `pesquisa` callback and `m_escolhe`, and counts
// each opening in `m_pesquisas`. Helpers find controls by object name, read values from the layout
// record, collect the information messages from the dialog seam and query the database directly.
// This lets each assertion compare widget state, dataset state and stored rows. TearDown releases
// the editor before the dataset it was built on and fails a test that leaves a transaction open.
class ConfigurarTest : public test::ModuleWindowTest {
protected:
    // `exec`, `m_db`, `m_database`, `m_erros` and `m_resposta` are not declared here; they come
    // from the base fixture, which is given this host name as it stands.
    ConfigurarTest() : ModuleWindowTest(QStringLiteral("configurar_host")) {}
    void TearDown() override
    {
        // The editor holds a pointer to the layout query, so it is destroyed first; resetting
        // `m_layout` before it would leave the editor pointing at a deleted query.
        m_editor.reset();
        m_layout.reset();
        // Runs before the base teardown, so a test that leaves a transaction open fails with its
        // own name.
        EXPECT_FALSE(m_database->inTransaction());
        ModuleWindowTest::TearDown();
    }

    /// The weighing window's layout dataset for `empresa`, as it opens it.
    db::Query &layout(double empresa = 1)
    {
        // Each call rebuilds both the update object and the dataset and destroys the previous
        // ones, so a reference returned by an earlier call must not be used after a later call.
        m_upd = std::make_unique<db::UpdateSql>();
        // Only the modify statement is set on the update object, so applying cached updates can
        // only write an existing row; the first test shows which columns that statement touches.
        m_upd->modifySql() = weighing::consultas::updImportacaoCarcacaModify();
        m_layout = std::make_unique<db::Query>(QStringLiteral("Data_Base"));
        m_layout->setObjectName(QStringLiteral("Q_ImportacaoCarcaca"));
        m_layout->sql() = weighing::consultas::importacaoCarcaca();
        // With cached updates on, edits stay in the dataset until applyUpdates and commitUpdates
        // run, which is why the tests check `updatesPending` and `state` after the editor closes.
        m_layout->setCachedUpdates(true);
        m_layout->setUpdateObject(m_upd.get());
        // The company is passed as a double, so the default 1 selects company 1's layout rows.
        m_layout->paramByName(QStringLiteral("CODIGO_EMPRESA")).setDouble(empresa);
        m_layout->open();
        return *m_layout;
    }

    /// Opens the editor on company `empresa`'s layout and runs `corpo` while it is shown
    /// (active, as a real modal run); `pesquisa` answers the lookup dialog when it comes up.
    void edita(const std::function<void(QWidget &)> &corpo, double empresa = 1)
    {
        // The old editor points at the query that `layout()` is about to destroy, so it is
        // released before that call, not after it.
        m_editor.reset();
        db::Query &q = layout(empresa);
        m_editor = std::make_unique<TF_CarcacaPesagemConfigurar>(&q);
        // The runner is called for every modal widget that comes up during `AlteraRegistro`: the
        // lookup dialog is answered here, and anything else is treated as the editor itself.
        ui::ScopedModalRunner runner([&](QWidget *w) {
            if (auto *dialogo = qobject_cast<framework::TF_PesquisaGlobal5 *>(w)) {
                ++m_pesquisas;
                // The lookup dialog's list is found by the object name "Query"; the ASSERT only
                // returns from this lambda, so the dialog is then left unanswered.
                auto *lista = dialogo->findChild<db::Query *>(QStringLiteral("Query"));
                ASSERT_NE(lista, nullptr);
                if (pesquisa)
                    pesquisa(*lista);
                // Whatever row `pesquisa` left current is the choice when OK is clicked; Cancel
                // discards it, which the cancelled-lookup test relies on.
                const char *botao = m_escolhe ? "B_OK" : "B_Cancela";
                dialogo->findChild<QToolButton *>(QString::fromLatin1(botao))->click();
                return;
            }
            // The editor must really be active, so key clicks and focus checks in `corpo` behave
            // as in a live modal run.
            ASSERT_TRUE(test::showActive(w));
            corpo(*w);
            // If the body did not close the editor, answering No to the save question closes it
            // without writing the changes the body left behind.
            if (w->isVisible()) {
                m_resposta = Button::No; // leaves without saving whatever the test left
                w->close();
            }
        });
        // The runner's callbacks fire while this call shows the editor, so `corpo` has finished
        // and the editor is closed by the time `edita` returns.
        m_editor->AlteraRegistro(q);
    }

    // A missing control is reported as a non-fatal failure naming it, and null is returned, so
    // callers that dereference the result need their own ASSERT first, as the control loop does.
    template <typename T> T *controle(const char *nome) const
    {
        T *c = m_editor->findChild<T *>(QString::fromLatin1(nome));
        EXPECT_NE(c, nullptr) << nome;
        return c;
    }
    ui::DbEdit *edit(const char *nome) const { return controle<ui::DbEdit>(nome); }
    ui::DataGrid *grade() const { return controle<ui::DataGrid>("cxGrid1"); }
    // The field rows dataset is a child of the editor, found by name and dereferenced without a
    // null check.
    db::Query &campos() const
    {
        return *m_editor->findChild<db::Query *>(QStringLiteral("Q_ImportacaoCarcacaCampos"));
    }
    // Reads the layout record, not the widget, so it shows what the editor has written into the
    // record even before anything is posted or saved.
    QVariant valor(const char *campo) const
    {
        return m_layout->fieldByName(QString::fromLatin1(campo)).value();
    }

    /// Types `text` into `e` in place of its text and leaves it with Tab, as the operator does.
    static void digitaESai(ui::DbEdit *e, const QString &text)
    {
        // Tab moves the focus out of the edit, and leaving the edit is what runs its check in
        // these tests.
        test::retype(e, text);
        QTest::keyClick(e, Qt::Key_Tab);
    }
    // Collects every dialog recorded since the last clear and fails any that is not an Information
    // box with only OK; the tests clear the seam before each step, so the list holds that step's
    // messages only.
    QStringList mensagens() const
    {
        QStringList t;
        for (const ui::DialogRecord &r : ui::DialogSeam::records()) {
            EXPECT_EQ(r.kind, ui::MsgKind::Information) << r.text.toStdString();
            EXPECT_EQ(r.buttons, Button::Ok);
            t << r.text;
        }
        return t;
    }
    // Reads one value straight from the database, bypassing the cached dataset, so it shows only
    // what has actually been written.
    QVariant banco(const QString &sql) const { return test::scalar(m_db->db(), sql); }

    // Owned here because the dataset keeps only a raw pointer to it through setUpdateObject; it
    // must live at least as long as `m_layout`.
    std::unique_ptr<db::UpdateSql> m_upd;
    std::unique_ptr<db::Query> m_layout;
    std::unique_ptr<TF_CarcacaPesagemConfigurar> m_editor;
    /// What the lookup dialog does: looks at its list, then OK (m_escolhe) or Cancel.
    std::function<void(db::Query &)> pesquisa;
    // True by default, so a lookup ends with OK unless a test switches it off.
    bool m_escolhe = true;
    // The fixture never resets this counter; tests that count lookups set it to zero themselves.
    int m_pesquisas = 0;
};

// All references are set to ids the demonstration data lacks, and one is set to null, to show that
// the lookups never drop the layout row and only leave the derived columns empty.
TEST_F(ConfigurarTest, TheLayoutDatasetKeepsARowWhoseReferencesAreUnknownAndUpdatesOnlyTheStoredColumns)
{
    exec(QStringLiteral(
        "update novra_pec.importacao_carcaca set codigo_fornecedor = 99, id_especie_padrao = 99,"
        " id_tipificacao_gado_padrao = 99, id_tipificacao_carcaca_padrao = 99,"
        " id_qualidade_padrao = 99, id_idade_padrao = 99, id_endereco_padrao = 999, id_idade = 99,"
        " id_especie_femea = 99, id_especie_macho = null, id_especie_femea_rec_idade = 99,"
        " id_especie_macho_rec_idade = 99 where codigo_empresa = 1"));
    // The layout row is still returned even though none of its references match a row.
    db::Query &q = layout(1);
    ASSERT_EQ(q.recordCount(), 1);
    for (const char *coluna : {"DESCRICAO_ESPECIE", "DESCRICAO_DESTINO", "DESCRICAO_TIPIFICACAO",
                               "DESCRICAO_QUALIDADE", "CODIGO_IDADE", "DESCRICAO_IDADE", "CODIGO_ENDERECO",
                               "DESCRICAO_ENDERECO", "RAZAO_SOCIAL_FORNECEDOR", "CODIGO_IDADE_REBAIXA",
                               "DESCRICAO_IDADE_REBAIXA", "DESCRICAO_ESPECIE_FEMEA",
                               "DESCRICAO_ESPECIE_MACHO", "DESCRICAO_FEMEA_ORIGEM", "DESCRICAO_MACHO_ORIGEM"})
        EXPECT_TRUE(q.fieldByName(QString::fromLatin1(coluna)).isNull()) << coluna;
    // The count is the stored columns plus the 15 derived columns listed above.
    EXPECT_EQ(q.fieldCount(), 19 + 15);

    // A second layout row of the company comes after the first, which the windows use.
    exec(QStringLiteral("insert into novra_pec.importacao_carcaca (id_importacao_carcaca, codigo_empresa)"
                        " values (50, 1)"));
    // The company now has rows 1 and 50, and the first row is still row 1, the one the windows
    // edit.
    db::Query &duas = layout(1);
    ASSERT_EQ(duas.recordCount(), 2);
    EXPECT_EQ(duas.fieldByName(QStringLiteral("ID_IMPORTACAO_CARCACA")).asFloat(), 1.0);

    // The update writes the stored columns by the old key; the company stays.
    duas.edit();
    // The company code and a description are changed alongside one stored reference, so the stored
    // result shows which of the three the update actually writes.
    duas.fieldByName(QStringLiteral("CODIGO_EMPRESA")).setAsFloat(2);
    duas.fieldByName(QStringLiteral("ID_ESPECIE_MACHO")).setAsFloat(4);
    duas.fieldByName(QStringLiteral("DESCRICAO_ESPECIE")).setAsString(QStringLiteral("não é gravada"));
    duas.post();
    // Apply runs the modify statement against the database, and commit then clears the cache; the
    // expected "1|4|99" shows the company kept, the male species written and the untouched default
    // species still 99.
    duas.applyUpdates();
    duas.commitUpdates();
    EXPECT_EQ(
        banco(QStringLiteral("select concat_ws('|', codigo_empresa, id_especie_macho, id_especie_padrao)"
                             " from novra_pec.importacao_carcaca where id_importacao_carcaca = 1"))
            .toString(),
        QStringLiteral("1|4|99"));
}

TEST_F(ConfigurarTest, ShowsTheCompanysLayoutWithItsDescriptionsAndFieldRows)
{
    // The title, tabs, focus and the set of controls are checked first, before any value is typed.
    edita([&](QWidget &w) {
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Carcaça Pesagem - Configurar"));
        // The new-record button is hidden, so the editor only edits the layout row it was opened
        // on.
        EXPECT_FALSE(controle<QToolButton>("B_Novo")->isVisible());
        auto *paginas = controle<QTabWidget>("PageControl1");
        EXPECT_EQ(paginas->currentWidget()->objectName(), QStringLiteral("TabSheet1"));
        EXPECT_EQ(paginas->count(), 3);
        const QStringList abas{QStringLiteral("Valores Padrão"), QStringLiteral("Campos"),
                               QStringLiteral("Reclassificação")};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(paginas->tabText(i), abas[i]);
        // The default species edit is the first control to take focus when the editor opens.
        EXPECT_EQ(QApplication::focusWidget(), edit("DBEditGenero"));

        // Every named control is there; each code edit has its button and bound column.
        const struct {
            const char *edit, *campo, *botao;
        } codigos[] = {
            {"DBEditGenero", "ID_ESPECIE_PADRAO", "bGenero"},
            {"DBEditDestino", "ID_TIPIFICACAO_GADO_PADRAO", "bdestino"},
            {"DBEditTipificacao", "ID_TIPIFICACAO_CARCACA_PADRAO", "btipificacao"},
            {"DBEditQualidade", "ID_QUALIDADE_PADRAO", "bqualidade"},
            {"DBEditIdade", "CODIGO_IDADE", "bidade"},
            {"DBEditEndereco", "ID_ENDERECO_PADRAO", "bendereco"},
            {"DBEditFornecedor", "CODIGO_FORNECEDOR", "bfornecedor"},
            {"DBEditIdadeRebaixa", "CODIGO_IDADE_REBAIXA", "bIdadeRebaixa"},
            {"DBEdit2", "ID_ESPECIE_FEMEA_REC_IDADE", "SpeedButton2"},
            {"DBEditEspecieFemeaRebaixa", "ID_ESPECIE_FEMEA", "bEspecieFemeaRebaixa"},
            {"DBEdit4", "ID_ESPECIE_MACHO_REC_IDADE", "SpeedButton3"},
            {"DBEditEspecieMachoRebaixa", "ID_ESPECIE_MACHO", "bEspecieMachoRebaixa"},
            {"DBEdit1", "IDADE_MESES_ABAIXO", nullptr},
            {"DBEdit3", "FEMEA_MESES_ACIMA", nullptr},
            {"DBEdit5", "MACHO_MESES_ACIMA", nullptr},
        };
        // The ASSERT only ends the body lambda, so a missing edit stops this test's remaining
        // checks but still closes the editor.
        for (const auto &c : codigos) {
            ui::DbEdit *e = edit(c.edit);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->fieldName(), QString::fromLatin1(c.campo)) << c.edit;
            // Only the buttons' presence is checked here; the three month edits have no lookup
            // button.
            if (c.botao)
                controle<QToolButton>(c.botao);
        }
        for (const char *nome : {"TabSheet1", "TabSheet2", "tbReclassificacao"})
            controle<QWidget>(nome);
        // Index 1 is the format the demonstration layout stores; the radio test shows that index 1
        // writes "C".
        EXPECT_EQ(controle<ui::DbRadioGroup>("cxDBRadioGroup1")->itemIndex(), 1);
        EXPECT_TRUE(controle<ui::DbCheckBox>("DBCheckBox1")->isChecked());

        // The descriptions of the demonstration layout of company 1.
        const struct {
            const char *texto, *esperado;
        } descricoes[] = {
            {"DBTextGenero", "BOI"},
            {"DBTextDestino", "MERCADO INTERNO"},
            {"DBTextTipificacao", "CONVEXA"},
            {"DBTextQualidade", "PRIMEIRA"},
            {"DBTextIdade", "25 A 36 MESES"},
            {"DBTextEndereco", ""},
            {"DBTextFornecedor", "BALANÇAS E SISTEMAS DE PESAGEM LTDA"},
            {"DBTextIdadeRebaixa", "ATÉ 12 MESES"},
            {"DBTextFemeaOrigem", "NOVILHA"},
            {"DBTextEspecieFemea", "VACA"},
            {"DBTextMachoOrigem", "BOI"},
            {"DBTextEspecieMacho", "TOURO"},
        };
        for (const auto &d : descricoes)
            EXPECT_EQ(controle<ui::DbText>(d.texto)->text(), QString::fromUtf8(d.esperado)) << d.texto;
        // The age edit is bound to CODIGO_IDADE, so it shows the code the operator types and not
        // the id that the check derives from it.
        EXPECT_EQ(edit("DBEditIdade")->text(), QStringLiteral("30")) << "the age class is typed as its code";

        // The field list of layout 1, by delimited position.
        ASSERT_EQ(campos().recordCount(), 11);
        campos().first();
        EXPECT_EQ(campos().fieldByName(QStringLiteral("NOME_CAMPO")).asString(),
                  QStringLiteral("Sequência Abate"));
        campos().last();
        EXPECT_EQ(campos().fieldByName(QStringLiteral("NOME_CAMPO")).asString(),
                  QStringLiteral("Data Abate"));

        // Neither a new layout row nor a new or deleted field row.
        QTest::keyClick(edit("DBEditGenero"), Qt::Key_Insert);
        EXPECT_EQ(m_layout->recordCount(), 1);
        EXPECT_EQ(m_layout->state(), db::Query::State::Edit);
        paginas->setCurrentWidget(controle<QWidget>("TabSheet2"));
        grade()->setFocus();
        // Neither Insert nor Down past the last row may add a field row; the grid stays in Browse
        // with the same count.
        QTest::keyClick(grade(), Qt::Key_Insert);
        campos().last();
        QTest::keyClick(grade(), Qt::Key_Down);
        EXPECT_EQ(campos().recordCount(), 11);
        EXPECT_EQ(campos().state(), db::Query::State::Browse);
    });
    // `m_erros` collects errors raised during the run, so a layout that merely displays must raise
    // none.
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
    EXPECT_TRUE(ui::DialogSeam::records().isEmpty());
}

TEST_F(ConfigurarTest, PositionColumnsFollowTheFormat)
{
    // Grid columns: 2 "Posição" (delimited), 3 "Inicial" and 4 "Final" under the band "Posição".
    struct Caso {
        // The text goes into the SQL literally, so the quotes are part of it, and "null" stores an
        // SQL null.
        const char *formato; // stored before the window opens (null: none)
        bool csv, fixas;
    };
    // 'C' shows only the delimited column, 'B' only the start and end columns and their band, and
    // both null and an unknown 'X' show neither.
    for (const Caso caso : {Caso{"'C'", true, false}, Caso{"'B'", false, true}, Caso{"null", false, false},
                            Caso{"'X'", false, false}}) {
        SCOPED_TRACE(caso.formato);
        exec(QStringLiteral(
                 "update novra_pec.importacao_carcaca set formato_arquivo = %1 where codigo_empresa = 1")
                 .arg(QString::fromLatin1(caso.formato)));
        edita([&](QWidget &) {
            EXPECT_EQ(grade()->isColumnVisible(2), caso.csv);
            EXPECT_EQ(grade()->isColumnVisible(3), caso.fixas);
            EXPECT_EQ(grade()->isColumnVisible(4), caso.fixas);
            // Band 1 is the "Posição" band over columns 3 and 4, so it is visible exactly when
            // they are.
            EXPECT_EQ(grade()->isBandVisible(1), caso.fixas);
            // The first two columns show in every format.
            EXPECT_TRUE(grade()->isColumnVisible(0) && grade()->isColumnVisible(1));
        });
    }

    // A click on the radio group writes the format at once and switches the columns.
    edita([&](QWidget &) {
        auto *grupo = controle<ui::DbRadioGroup>("cxDBRadioGroup1");
        // Button 0 writes "B" into the record at once, with no post and no Tab, and the grid
        // switches immediately; button 1 switches back to "C".
        QTest::mouseClick(grupo->button(0), Qt::LeftButton);
        EXPECT_EQ(valor("FORMATO_ARQUIVO").toString(), QStringLiteral("B"));
        EXPECT_FALSE(grade()->isColumnVisible(2));
        EXPECT_TRUE(grade()->isColumnVisible(3) && grade()->isColumnVisible(4) && grade()->isBandVisible(1));
        QTest::mouseClick(grupo->button(1), Qt::LeftButton);
        EXPECT_EQ(valor("FORMATO_ARQUIVO").toString(), QStringLiteral("C"));
        EXPECT_TRUE(grade()->isColumnVisible(2));
        EXPECT_FALSE(grade()->isColumnVisible(3) || grade()->isColumnVisible(4) || grade()->isBandVisible(1));
    });
}

TEST_F(ConfigurarTest, SpeciesEditsRefuseUnknownAndInactiveSpeciesButNotTheOtherSex)
{
    struct Edicao {
        const char *edit, *campo, *descricao;
    };
    // The default species edit sits on the first tab; the other four are the origin and
    // destination edits of the rule on the third tab.
    const Edicao edicoes[] = {
        {"DBEditGenero", "ID_ESPECIE_PADRAO", "DESCRICAO_ESPECIE"},
        {"DBEdit2", "ID_ESPECIE_FEMEA_REC_IDADE", "DESCRICAO_FEMEA_ORIGEM"},
        {"DBEditEspecieFemeaRebaixa", "ID_ESPECIE_FEMEA", "DESCRICAO_ESPECIE_FEMEA"},
        {"DBEdit4", "ID_ESPECIE_MACHO_REC_IDADE", "DESCRICAO_MACHO_ORIGEM"},
        {"DBEditEspecieMachoRebaixa", "ID_ESPECIE_MACHO", "DESCRICAO_ESPECIE_MACHO"},
    };
    struct Caso {
        const char *digitado, *descricao, *mensagem; // description afterwards ("" cleared)
    };
    // The cases, in order: an accepted male code and an accepted female code, an inactive species,
    // an unknown code, zero and empty; only the inactive and unknown codes produce a message.
    const Caso casos[] = {
        {"4", "TOURO", nullptr}, // male or female edit alike: the sex is not checked
        {"3", "NOVILHA", nullptr},
        {"5", "", "Atenção! Este gênero GARROTE está inativado no sistema!"},
        {"99", "", "Atenção! Gênero não Localizado!"},
        {"0", "", nullptr},
        {"", "", nullptr},
    };
    edita([&](QWidget &) {
        auto *paginas = controle<QTabWidget>("PageControl1");
        for (const Edicao &e : edicoes) {
            // The edit's tab must be current for the edit to take focus and receive key clicks.
            paginas->setCurrentIndex(QByteArray(e.edit) == "DBEditGenero" ? 0 : 2);
            for (const Caso &c : casos) {
                SCOPED_TRACE(std::string(e.edit) + " <- " + c.digitado);
                // Cleared for each case, so `mensagens()` only sees what this typing produced.
                ui::DialogSeam::clear();
                ui::DbEdit *ed = edit(e.edit);
                digitaESai(ed, QString::fromUtf8(c.digitado));
                EXPECT_EQ(valor(e.descricao).toString(), QString::fromUtf8(c.descricao));
                EXPECT_EQ(mensagens(),
                          c.mensagem ? QStringList{QString::fromUtf8(c.mensagem)} : QStringList{});
                // An accepted value lets Tab move the focus on, whereas a refusal puts the focus
                // back into the edit.
                EXPECT_EQ(QApplication::focusWidget() == ed, c.mensagem != nullptr)
                    << "focus back only on refusal";
                // Even a refused code stays in the bound column; a refusal only clears the
                // description.
                EXPECT_EQ(m_layout->fieldByName(QString::fromLatin1(e.campo)).asString(),
                          QString::fromUtf8(c.digitado))
                    << "the typed value stays";
            }
        }
        // A refusal shows its message and ends the action without adding an error to `m_erros`.
        EXPECT_TRUE(m_erros.isEmpty()) << "a refusal ends the action silently";
    });
}

TEST_F(ConfigurarTest, AgeClassEditsSetTheIdFromTheCodeAndClearBothOnZeroOrRefusal)
{
    struct Edicao {
        const char *edit, *descricao, *id;
        int pagina;
    };
    const Edicao edicoes[] = {{"DBEditIdade", "DESCRICAO_IDADE", "ID_IDADE_PADRAO", 0},
                              {"DBEditIdadeRebaixa", "DESCRICAO_IDADE_REBAIXA", "ID_IDADE", 2}};
    struct Caso {
        const char *codigo, *descricao;
        // A default QVariant is null, so each case states whether the id is cleared rather than
        // set to zero.
        QVariant id; // null: cleared
        bool recusa;
    };
    // For example, typing 20 sets id 2.0 and "13 A 24 MESES"; 0 and empty clear both silently; 55
    // is unknown, so both are cleared, the message is shown and the focus stays in the edit.
    const Caso casos[] = {
        {"20", "13 A 24 MESES", 2.0, false},
        {"0", "", QVariant(), false},
        {"40", "ACIMA DE 36 MESES", 4.0, false},
        {"55", "", QVariant(), true},
        {"", "", QVariant(), false},
    };
    edita([&](QWidget &) {
        for (const Edicao &e : edicoes) {
            controle<QTabWidget>("PageControl1")->setCurrentIndex(e.pagina);
            for (const Caso &c : casos) {
                SCOPED_TRACE(std::string(e.edit) + " <- " + c.codigo);
                ui::DialogSeam::clear();
                digitaESai(edit(e.edit), QString::fromLatin1(c.codigo));
                EXPECT_EQ(valor(e.descricao).toString(), QString::fromUtf8(c.descricao));
                // The QVariants are compared directly, so a cleared id must be null and not zero.
                EXPECT_EQ(valor(e.id), c.id);
                EXPECT_EQ(mensagens(),
                          c.recusa ? QStringList{QStringLiteral("Atenção! Idade não localizada no sistema!")}
                                   : QStringList{});
                EXPECT_EQ(QApplication::focusWidget() == edit(e.edit), c.recusa);
            }
        }
    });
}

TEST_F(ConfigurarTest,
       DescriptionEditsAcceptUnknownCodesTypingReportsAndAddressesAreCheckedOnTheSessionsCompany)
{
    struct Caso {
        const char *edit, *digitado, *campo, *valorDepois, *descricao, *descricaoDepois, *mensagem;
    };
    // Destination, quality and supplier accept an unknown code and simply clear the description,
    // whereas classification reports the code and keeps the previous description. Address refuses
    // the code, empties the field and sets the description to "-".
    const Caso casos[] = {
        {"DBEditDestino", "2", "ID_TIPIFICACAO_GADO_PADRAO", "2", "DESCRICAO_DESTINO", "EXPORTAÇÃO", nullptr},
        {"DBEditDestino", "9", "ID_TIPIFICACAO_GADO_PADRAO", "9", "DESCRICAO_DESTINO", "", nullptr},
        {"DBEditQualidade", "3", "ID_QUALIDADE_PADRAO", "3", "DESCRICAO_QUALIDADE", "TERCEIRA", nullptr},
        {"DBEditQualidade", "9", "ID_QUALIDADE_PADRAO", "9", "DESCRICAO_QUALIDADE", "", nullptr},
        {"DBEditFornecedor", "2", "CODIGO_FORNECEDOR", "2", "RAZAO_SOCIAL_FORNECEDOR",
         "FORNECEDOR SEM INTEGRAÇÃO LTDA", nullptr},
        {"DBEditFornecedor", "9", "CODIGO_FORNECEDOR", "9", "RAZAO_SOCIAL_FORNECEDOR", "", nullptr},
        {"DBEditFornecedor", "0", "CODIGO_FORNECEDOR", "0", "RAZAO_SOCIAL_FORNECEDOR", "", nullptr},
        {"DBEditTipificacao", "3", "ID_TIPIFICACAO_CARCACA_PADRAO", "3", "DESCRICAO_TIPIFICACAO", "RETILÍNEA",
         nullptr},
        // an unknown typing is reported and kept with the previous description
        {"DBEditTipificacao", "9", "ID_TIPIFICACAO_CARCACA_PADRAO", "9", "DESCRICAO_TIPIFICACAO", "RETILÍNEA",
         "Tipificação Inválida!"},
        {"DBEditTipificacao", "0", "ID_TIPIFICACAO_CARCACA_PADRAO", "0", "DESCRICAO_TIPIFICACAO", "",
         nullptr},
        {"DBEditEndereco", "4", "ID_ENDERECO_PADRAO", "4", "DESCRICAO_ENDERECO", "C01-TRILHO A", nullptr},
        {"DBEditEndereco", "6", "ID_ENDERECO_PADRAO", "6", "DESCRICAO_ENDERECO", "C02-001", nullptr},
        // offal chamber, inactive chamber, inactive address, another company's, none
        {"DBEditEndereco", "8", "ID_ENDERECO_PADRAO", "", "DESCRICAO_ENDERECO", "-", "Endereço Inválido!"},
        {"DBEditEndereco", "12", "ID_ENDERECO_PADRAO", "", "DESCRICAO_ENDERECO", "-", "Endereço Inválido!"},
        {"DBEditEndereco", "15", "ID_ENDERECO_PADRAO", "", "DESCRICAO_ENDERECO", "-", "Endereço Inválido!"},
        {"DBEditEndereco", "13", "ID_ENDERECO_PADRAO", "", "DESCRICAO_ENDERECO", "-", "Endereço Inválido!"},
        {"DBEditEndereco", "999", "ID_ENDERECO_PADRAO", "", "DESCRICAO_ENDERECO", "-", "Endereço Inválido!"},
        {"DBEditEndereco", "0", "ID_ENDERECO_PADRAO", "", "DESCRICAO_ENDERECO", "", nullptr},
    };
    edita([&](QWidget &) {
        for (const Caso &c : casos) {
            SCOPED_TRACE(std::string(c.edit) + " <- " + c.digitado);
            ui::DialogSeam::clear();
            digitaESai(edit(c.edit), QString::fromLatin1(c.digitado));
            // The stored column is compared as a string, so a refused address must be empty and
            // not "0" or the code that was typed.
            EXPECT_EQ(m_layout->fieldByName(QString::fromLatin1(c.campo)).asString(),
                      QString::fromLatin1(c.valorDepois));
            EXPECT_EQ(valor(c.descricao).toString(), QString::fromUtf8(c.descricaoDepois));
            EXPECT_EQ(mensagens(), c.mensagem ? QStringList{QString::fromUtf8(c.mensagem)} : QStringList{});
            EXPECT_EQ(QApplication::focusWidget() == edit(c.edit), c.mensagem != nullptr);
            // The edit shows the stored value, so a refused address is also emptied on screen.
            EXPECT_EQ(edit(c.edit)->text(), QString::fromLatin1(c.valorDepois))
                << "a refused address is cleared";
        }
    });

    // The address list is the session's company's, whichever company's layout is edited.
    exec(QStringLiteral("call novra.pkg_novra_set_empresa(2)"));
    edita([&](QWidget &) {
        ui::DialogSeam::clear();
        // Address 13 is accepted and 4 is refused under company 2, the reverse of company 1's
        // results above.
        digitaESai(edit("DBEditEndereco"), QStringLiteral("13"));
        EXPECT_EQ(valor("DESCRICAO_ENDERECO").toString(), QStringLiteral("F2-C01-TRILHO"));
        digitaESai(edit("DBEditEndereco"), QStringLiteral("4"));
        EXPECT_EQ(mensagens(), QStringList{QStringLiteral("Endereço Inválido!")});
    });
}

/// The codes of a lookup list, in numeric order (the lists have no order of their own).
QList<int> codigosDe(db::Query &lista)
{
    QList<int> codigos;
    for (lista.first(); !lista.eof(); lista.next())
        codigos << int(lista.field(0).asInteger());
    std::sort(codigos.begin(), codigos.end());
    return codigos;
}

TEST_F(ConfigurarTest, LookupsListTheirRowsAndAChoiceIsCheckedAsIfTyped)
{
    QList<int> codigos;
    QStringList titulos;
    // The default answer records the codes and the column titles of the list, then lets OK take
    // the current row.
    pesquisa = [&](db::Query &lista) {
        codigos = codigosDe(lista);
        titulos.clear();
        for (const db::Field *f : lista.fields())
            titulos << f->name();
    };
    edita([&](QWidget &) {
        // F3 in the species edit: only active species are offered; VACA is chosen.
        pesquisa = [&, antes = pesquisa](db::Query &lista) {
            antes(lista);
            // Positions the list on code 2, so OK returns that row as the choice.
            ASSERT_TRUE(lista.locate(QStringLiteral("Código"), 2.0));
        };
        QTest::keyClick(edit("DBEditGenero"), Qt::Key_F3);
        // F3 in the edit opens the same lookup as its button, counted once here.
        EXPECT_EQ(m_pesquisas, 1);
        // Code 5 is absent; the species tests show 5 as the inactive species.
        EXPECT_EQ(codigos, (QList<int>{1, 2, 3, 4, 6}));
        EXPECT_EQ(titulos, (QStringList{QStringLiteral("Código"), QStringLiteral("Descrição")}));
        // The chosen code is written and then checked as if typed, which fills its description.
        EXPECT_EQ(valor("ID_ESPECIE_PADRAO").toDouble(), 2.0);
        EXPECT_EQ(valor("DESCRICAO_ESPECIE").toString(), QStringLiteral("VACA"));
        EXPECT_EQ(QApplication::focusWidget(), edit("DBEditGenero"));

        // The age-class button writes the code and the check sets the id.
        pesquisa = [&](db::Query &lista) { ASSERT_TRUE(lista.locate(QStringLiteral("Código"), 40.0)); };
        controle<QToolButton>("bidade")->click();
        EXPECT_EQ(valor("CODIGO_IDADE").toDouble(), 40.0);
        // The button writes code 40, and the code check then sets id 4.0 and the description, just
        // as typing 40 does.
        EXPECT_EQ(valor("ID_IDADE_PADRAO").toDouble(), 4.0);
        EXPECT_EQ(valor("DESCRICAO_IDADE").toString(), QStringLiteral("ACIMA DE 36 MESES"));

        // The supplier list is titled "Razão Social"; the address list is the session's company's.
        pesquisa = [&](db::Query &lista) {
            titulos.clear();
            for (const db::Field *f : lista.fields())
                titulos << f->name();
        };
        // Only the titles are recorded; OK then takes whatever row is current.
        controle<QToolButton>("bfornecedor")->click();
        EXPECT_EQ(titulos, (QStringList{QStringLiteral("Código"), QStringLiteral("Razão Social")}));
        pesquisa = [&](db::Query &lista) {
            codigos = codigosDe(lista);
            ASSERT_TRUE(lista.locate(QStringLiteral("Código"), 7.0));
        };
        controle<QToolButton>("bendereco")->click();
        // The address list depends on the session's company and offers only the codes listed.
        EXPECT_EQ(codigos, (QList<int>{1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 1301}))
            << "company 1's active addresses of active carcass and sequestration chambers";
        EXPECT_EQ(valor("DESCRICAO_ENDERECO").toString(), QStringLiteral("C02-TRILHO"));

        // The origin and destination lists of the species rule offer one sex each.
        controle<QTabWidget>("PageControl1")->setCurrentIndex(2);
        // Each rule button opens a list of one sex: female lists offer 2 and 3, male lists offer
        // 1, 4 and 6.
        for (const auto &[botao, esperado] : {std::pair{"SpeedButton2", QList<int>{2, 3}},
                                              std::pair{"bEspecieFemeaRebaixa", QList<int>{2, 3}},
                                              std::pair{"SpeedButton3", QList<int>{1, 4, 6}},
                                              std::pair{"bEspecieMachoRebaixa", QList<int>{1, 4, 6}}}) {
            pesquisa = [&](db::Query &lista) { codigos = codigosDe(lista); };
            // Each lookup is cancelled, so nothing is written while the lists are compared.
            m_escolhe = false;
            controle<QToolButton>(botao)->click();
            EXPECT_EQ(codigos, esperado) << botao;
        }
        EXPECT_TRUE(mensagens().isEmpty());
    });
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
}

TEST_F(ConfigurarTest, ACancelledLookupChangesNothingAndChecksNothing)
{
    // An inactive species is in the edit (and only there): a check would refuse it, so
    // cancelling must not run one.
    m_escolhe = false;
    struct Caso {
        const char *edit, *botao, *campo, *descricao;
        bool porF3;
        int pagina;
    };
    for (const Caso &c : {Caso{"DBEditGenero", "bGenero", "ID_ESPECIE_PADRAO", "DESCRICAO_ESPECIE", true, 0},
                          Caso{"DBEdit2", "SpeedButton2", "ID_ESPECIE_FEMEA_REC_IDADE",
                               "DESCRICAO_FEMEA_ORIGEM", false, 2}}) {
        SCOPED_TRACE(c.edit);
        // Both species columns are reset first, because the previous case left its own column at
        // 5.
        exec(QStringLiteral("update novra_pec.importacao_carcaca set id_especie_padrao = 1,"
                            " id_especie_femea_rec_idade = 3 where codigo_empresa = 1"));
        exec(QStringLiteral("update novra_pec.importacao_carcaca set %1 = 5 where codigo_empresa = 1")
                 .arg(QString::fromLatin1(c.campo)));
        // Counter and messages are reset per case, so each expectation counts one lookup only.
        m_pesquisas = 0;
        ui::DialogSeam::clear();
        edita([&](QWidget &) {
            controle<QTabWidget>("PageControl1")->setCurrentIndex(c.pagina);
            // The F3 path and the button path must both skip the check on cancel.
            if (c.porF3)
                QTest::keyClick(edit(c.edit), Qt::Key_F3);
            else
                controle<QToolButton>(c.botao)->click();
            EXPECT_EQ(m_pesquisas, 1);
            EXPECT_EQ(QApplication::focusWidget(), edit(c.edit));
            // The inactive 5 and its description survive because no check ran; the species tests
            // show that a check would refuse 5.
            EXPECT_EQ(valor(c.campo).toDouble(), 5.0);
            EXPECT_EQ(valor(c.descricao).toString(), QStringLiteral("GARROTE"));
            // A check would have shown the inactive message, so an empty seam proves none ran.
            EXPECT_TRUE(ui::DialogSeam::records().isEmpty());
        });
    }
}

TEST_F(ConfigurarTest, FieldRowsAreWrittenOneByOneAsTypedAndAFailedWriteIsReportedAndDropped)
{
    // Company 2's layout reads fixed positions.
    const auto posicoes = [&](const QString &nome) {
        QSqlQuery q =
            test::exec(m_db->db(),
                       QStringLiteral("select importar, posicao_inicial, posicao_final from "
                                      "novra_pec.importacao_carcaca_campos where id_importacao_carcaca = 2 "
                                      "and nome_campo = ?"),
                       {nome});
        q.next();
        return QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
    };
    // The second argument opens company 2's layout instead of the default 1.
    edita(
        [&](QWidget &) {
            controle<QTabWidget>("PageControl1")->setCurrentIndex(1);
            ui::DataGrid *g = grade();
            g->setFocus();
            // Builds a model index for a row and a column of the grid; columns 3 and 4 hold the
            // start and end positions.
            const auto celula = [g](int linha, int coluna) { return g->model()->index(linha, coluna); };
            // "Sequência Abate" (row 0): reversed and negative positions are stored as typed.
            g->setCurrentIndex(celula(0, 3));
            test::typeText(QStringLiteral("-3"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QApplication::processEvents();
            g->setCurrentIndex(celula(0, 4));
            test::typeText(QStringLiteral("0"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QApplication::processEvents();
            EXPECT_EQ(posicoes(QStringLiteral("Sequência Abate")), (QStringList{"1", "1", "4"}))
                << "not yet posted";
            // Moving to another row posts the row and writes it at once: the stored values become
            // -3 and 0 and nothing stays pending in the cache.
            QTest::keyClick(g, Qt::Key_Down);
            EXPECT_EQ(posicoes(QStringLiteral("Sequência Abate")), (QStringList{"1", "-3", "0"}));
            EXPECT_FALSE(campos().updatesPending());

            // The field name cannot be typed over.
            EXPECT_FALSE(g->model()->flags(celula(1, 1)) & Qt::ItemIsEditable);

            // A row whose write fails ("Lote Abate", row 1, deleted underneath): reported, and its
            // change is not written later with another row.
            exec(QStringLiteral(
                "delete from novra_pec.importacao_carcaca_campos where id_importacao_carcaca_campos = 13"));
            g->setCurrentIndex(celula(1, 3));
            test::typeText(QStringLiteral("7"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            QApplication::processEvents();
            // The failure is reported exactly once, with "Falha na atualização do registro" in its
            // text.
            ASSERT_EQ(m_erros.size(), 1);
            EXPECT_TRUE(m_erros.front().contains(QStringLiteral("Falha na atualização do registro")))
                << m_erros.front().toStdString();
            // The failed change is dropped from the cache, so the next row's write does not send
            // it again.
            EXPECT_FALSE(campos().updatesPending()) << "the cache is cleared after the failure";
            m_erros.clear();
            g->setCurrentIndex(celula(2, 0));
            // Unchecking column 0 clears the row's import flag; after Down the row stores 0 with
            // its positions still 9 and 9, and no error shows the dropped change was not resent.
            g->model()->setData(celula(2, 0), Qt::Unchecked, Qt::CheckStateRole); // "Gênero" no longer read
            QTest::keyClick(g, Qt::Key_Down);
            EXPECT_EQ(posicoes(QStringLiteral("Gênero")), (QStringList{"0", "9", "9"}));
            EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();

            // A row still being edited when the window closes is written by the close.
            g->setCurrentIndex(celula(3, 4));
            test::typeText(QStringLiteral("99"));
            controle<QToolButton>("B_Sair")->click();
            EXPECT_EQ(posicoes(QStringLiteral("Peso 1")), (QStringList{"1", "10", "99"}));
        },
        2);
    // The exit button closes the editor, hiding it.
    EXPECT_EQ(m_editor->isVisible(), false);
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
    // Only field rows changed, so closing asks no save question about the layout row.
    EXPECT_TRUE(ui::DialogSeam::records().isEmpty()) << "the layout row itself was not changed";
}

TEST_F(ConfigurarTest, SavingWritesTheLayoutRowAndClosingWithoutSavingDropsIt)
{
    // The joined string covers the columns that `altera` changes plus the company, so one
    // comparison checks them all.
    const QString estado = QStringLiteral(
        "select concat_ws('|', formato_arquivo, validar_quantidade_cabecas, id_qualidade_padrao, "
        "id_idade_padrao,"
        " idade_meses_abaixo, id_especie_macho, codigo_empresa) from novra_pec.importacao_carcaca"
        " where id_importacao_carcaca = 1");
    const QString antes = banco(estado).toString();
    // Sets the format to "B", toggles the checkbox that starts checked, sets quality 3 and age
    // code 20, then on the third tab sets 18 months and male species 6.
    const auto altera = [&] {
        QTest::mouseClick(controle<ui::DbRadioGroup>("cxDBRadioGroup1")->button(0), Qt::LeftButton);
        controle<ui::DbCheckBox>("DBCheckBox1")->click();
        digitaESai(edit("DBEditQualidade"), QStringLiteral("3"));
        digitaESai(edit("DBEditIdade"), QStringLiteral("20"));
        controle<QTabWidget>("PageControl1")->setCurrentIndex(2);
        digitaESai(edit("DBEdit1"), QStringLiteral("18"));
        digitaESai(edit("DBEditEspecieMachoRebaixa"), QStringLiteral("6"));
    };

    // No to the save question: nothing is written and the dataset is back as it was.
    m_resposta = Button::No;
    edita([&](QWidget &w) {
        altera();
        controle<QToolButton>("B_Sair")->click();
        EXPECT_FALSE(w.isVisible());
    });
    // Nothing reached the database, and the dataset is back to the stored "C" in Browse state with
    // nothing pending, so the changes were cancelled and not merely left unsaved.
    EXPECT_EQ(banco(estado).toString(), antes);
    EXPECT_EQ(valor("FORMATO_ARQUIVO").toString(), QStringLiteral("C"));
    EXPECT_EQ(m_layout->state(), db::Query::State::Browse);
    EXPECT_FALSE(m_layout->updatesPending());

    // Saved with Ctrl+S while the focus is in an edit: its exit check runs first.
    ui::DialogSeam::clear();
    edita([&](QWidget &w) {
        altera();
        // The focus is placed in DBEdit5 so that Ctrl+S runs that edit's exit check before the
        // save.
        edit("DBEdit5")->setFocus();
        QTest::keyClick(edit("DBEdit5"), Qt::Key_S, Qt::ControlModifier);
        EXPECT_FALSE(w.isVisible());
    });
    // "B|0|3|2|18|6|1": format B, the checkbox now cleared, quality 3, age id 2 from code 20, 18
    // months, male species 6 and company 1 unchanged.
    EXPECT_EQ(banco(estado).toString(), QStringLiteral("B|0|3|2|18|6|1"));
    EXPECT_TRUE(ui::DialogSeam::records().isEmpty());

    // A save with a refused species in the focused edit stops with the message and writes nothing.
    ui::DialogSeam::clear();
    edita([&](QWidget &w) {
        ui::DbEdit *genero = edit("DBEditGenero");
        genero->setFocus();
        genero->selectAll();
        // Code 5 is typed without leaving the edit, so its check has not yet run when the save
        // starts.
        QTest::keyClicks(genero, QStringLiteral("5"));
        // The save runs the focused edit's check first; the refusal stops it, so the editor stays
        // open with the message shown and the focus back in the edit.
        controle<QToolButton>("B_Grava")->click();
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(mensagens(),
                  QStringList{QStringLiteral("Atenção! Este gênero GARROTE está inativado no sistema!")});
        EXPECT_EQ(QApplication::focusWidget(), genero);
    });
    // The stored default species is still 1.
    EXPECT_EQ(
        banco(
            QStringLiteral(
                "select id_especie_padrao from novra_pec.importacao_carcaca where id_importacao_carcaca = 1"))
            .toInt(),
        1);
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
}

TEST_F(ConfigurarTest, UnderTheNoUpdatePermissionNothingCanBeSaved)
{
    // Turns on no_update for the connected user, inserting the parameter row or updating it if it
    // already exists.
    exec(QStringLiteral("insert into novra.usuario_parametro (usuario, no_update)"
                        " values (upper(novra.usuario_conectado()), 1)"
                        " on conflict (usuario) do update set no_update = excluded.no_update"));
    edita([&](QWidget &w) {
        // The save button and the lookup buttons are disabled, and the grid is read-only.
        for (const char *nome : {"B_Grava", "bGenero", "bendereco", "SpeedButton3"})
            EXPECT_FALSE(controle<QToolButton>(nome)->isEnabled()) << nome;
        EXPECT_TRUE(grade()->isReadOnly());
        // F3 works by clicking the edit's button, so with the button disabled no lookup opens.
        QTest::keyClick(edit("DBEditGenero"), Qt::Key_F3);
        EXPECT_EQ(m_pesquisas, 0) << "F3 clicks a disabled button";
        // Exit still works and closes the editor without any dialog.
        controle<QToolButton>("B_Sair")->click();
        EXPECT_FALSE(w.isVisible());
    });
    EXPECT_TRUE(ui::DialogSeam::records().isEmpty());
}

// --- from the weighing window ---------------------------------------------------------------

class ConfigurarDaPesagemTest : public ConfigurarTest {};

TEST_F(ConfigurarDaPesagemTest, TheButtonOpensTheEditorModallyOnTheWindowsLayoutAndACompanyWithoutOneIsTold)
{
    // The real weighing window is shown, and its configure button is the entry point under test.
    auto janela = std::make_unique<weighing::TF_CarcacaPesagem>();
    janela->show();
    auto *botao = janela->findChild<QToolButton *>(QStringLiteral("bConfigurarImportacao"));
    ASSERT_NE(botao, nullptr);

    // The real modal loop: the editor comes up owned by the weighing window and is closed
    // with Escape; a safety timer hides it if the test goes wrong.
    QPointer<QWidget> aberta;
    bool veio = false;
    QString empresaDoLayout;
    QTimer seguranca;
    seguranca.setSingleShot(true);
    // If the test hangs, hiding the modal widget after 20 seconds ends the modal loop so the click
    // returns.
    QObject::connect(&seguranca, &QTimer::timeout, [&] {
        if (QWidget *w = QApplication::activeModalWidget())
            w->hide();
    });
    seguranca.start(20000);
    // The button click blocks inside the modal loop, so this lambda polls every 10 ms for the
    // editor to become the active modal widget; it reschedules itself through the `std::function`
    // it captures by reference.
    std::function<void()> procura = [&] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || !w->inherits("pesagem::weighing::TF_CarcacaPesagemConfigurar")) {
            QTimer::singleShot(10, procura);
            return;
        }
        aberta = w;
        veio = true;
        // The editor must be owned by the weighing window.
        EXPECT_EQ(w->parentWidget(), janela.get());
        // The company and the Edit state are read while the editor is open, because the window's
        // layout dataset is only in edit mode during that time.
        empresaDoLayout =
            janela->importacaoCarcaca().fieldByName(QStringLiteral("CODIGO_EMPRESA")).asString();
        EXPECT_EQ(janela->importacaoCarcaca().state(), db::Query::State::Edit);
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        // Escape goes to the focused widget, or to the editor itself if nothing has focus.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, Qt::Key_Escape);
    };
    QTimer::singleShot(0, procura);
    // Returns only after the modal loop ends, whether by Escape or by the safety timer.
    botao->click();
    // A timer that is still active shows Escape closed the editor before the safety timeout fired.
    EXPECT_TRUE(seguranca.isActive()) << "closed by Escape, not by the safety timer";
    EXPECT_TRUE(veio) << "the editor came up";
    EXPECT_EQ(empresaDoLayout, QStringLiteral("1"));
    EXPECT_TRUE(aberta.isNull()) << "the editor is released after it closes";
    // Once the editor closes, the window's dataset is back in Browse.
    EXPECT_EQ(janela->importacaoCarcaca().state(), db::Query::State::Browse);
    EXPECT_TRUE(ui::DialogSeam::records().isEmpty());

    // A company without a layout: a message instead of an empty editor.
    exec(QStringLiteral("delete from novra_pec.importacao_carcaca_campos where id_importacao_carcaca = 1"));
    exec(QStringLiteral("delete from novra_pec.importacao_carcaca where id_importacao_carcaca = 1"));
    // Reloads the window's data, so it sees that the layout is gone.
    janela->Atualizar();
    {
        // Any modal widget fails the test here, because no editor may open; the scope ends the
        // runner before the message is checked.
        ui::ScopedModalRunner nenhuma([](QWidget *w) { ADD_FAILURE() << w->objectName().toStdString(); });
        botao->click();
    }
    // Exactly one warning is shown, naming the company and the routine that creates its layout.
    ASSERT_EQ(ui::DialogSeam::records().size(), 1);
    const ui::DialogRecord aviso = ui::DialogSeam::records().front();
    EXPECT_EQ(aviso.kind, ui::MsgKind::Warning);
    EXPECT_EQ(aviso.text,
              QStringLiteral("Atenção! A empresa 1 não possui layout de importação de carcaças. Solicite ao "
                             "administrador do sistema a criação do layout (rotina "
                             "novra_pec.pkg_importacao_carcaca_criar_layout(1)) e configure-o em seguida."));

    // Once the routine has created it, the editor opens on it with its eleven field rows.
    exec(QStringLiteral("select novra_pec.pkg_importacao_carcaca_criar_layout(1)"));
    // The window reloads to pick up the layout the routine just created.
    janela->Atualizar();
    // Starts at -1, so a runner that never ran cannot pass as a count.
    int linhas = -1;
    {
        ui::ScopedModalRunner runner([&](QWidget *w) {
            // The runner shows the editor, counts its field rows and closes it, so the click
            // returns.
            w->show();
            linhas = w->findChild<db::Query *>(QStringLiteral("Q_ImportacaoCarcacaCampos"))->recordCount();
            w->close();
        });
        ui::DialogSeam::clear();
        botao->click();
    }
    EXPECT_EQ(linhas, 11);
    EXPECT_TRUE(ui::DialogSeam::records().isEmpty());
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
}

} // namespace
