// The weighing window on the demonstration data: choosing the lot, the states of its buttons,
// the weight rules of a row, refused inserts, deleting a row and undoing an import.
#include "platform/ui/Modal.h"
#include "tests/support/JanelaPesagemTeste.h"

#include <QSignalSpy>

#include <algorithm>

using namespace pesagem;
using pesagem::weighing::TF_CarcacaPesagem;

namespace {

using CarcacaPesagemTest = test::JanelaPesagemTest;

/// Writes weights into row `id` of the window's rows and posts it.
void pesa(TF_CarcacaPesagem &w, double id, double peso1, double peso2)
{
    // `ASSERT_TRUE` inside a void helper returns from `pesa` only, so when the row is missing the
    // weights are never written into whatever row happens to be current.
    db::Query &linhas = w.linhas();
    ASSERT_TRUE(linhas.locate(QStringLiteral("ID_CARCACA_PESAGEM"), id));
    linhas.edit();
    linhas.fieldByName(QStringLiteral("PESO1")).setAsFloat(peso1);
    linhas.fieldByName(QStringLiteral("PESO2")).setAsFloat(peso2);
    // The post runs inside `ui::guard`, so a refused post does not end the test. The row is then
    // left in Edit with the typed weights, and callers check that through `state()`, as the gap
    // case below does.
    ui::guard([&] { linhas.post(); });
}

// With no lot chosen, the window opens on the session's company (key 1 of the two listed) and on
// the database's current date. The date is compared with `select current_date` so that both sides
// come from the same clock.
TEST_F(CarcacaPesagemTest, OpensOnTheSessionsCompanyTodayAndNoLot)
{
    TF_CarcacaPesagem &w = abre();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Carcaça Pesagem"));
    EXPECT_EQ(listaEmpresas()->count(), 2);
    EXPECT_EQ(listaEmpresas()->keyValue().toDouble(), 1.0);
    EXPECT_TRUE(listaEmpresas()->currentText().startsWith(QStringLiteral(" 01 - ")));
    EXPECT_EQ(w.dataAbate(), test::scalar(m_db->db(), QStringLiteral("select current_date")).toDate());
    EXPECT_EQ(botao("SpeedButton3")->text(), QStringLiteral("&Encerrar"));
    // Close starts disabled because no lot is loaded yet.
    EXPECT_FALSE(botao("SpeedButton3")->isEnabled());
    EXPECT_EQ(botao("bImportarCarcaca")->text(), QStringLiteral("&Importar Carcaças"));
    EXPECT_TRUE(grade()->isColumnVisible(7)) << "company 1 uses per-side destinations";
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
}

// The session is switched to company 99, which the list does not offer. The list then shows no
// selection, while `empresaSelecionada()` still reports company 1.
TEST_F(CarcacaPesagemTest, ACompanyOutsideThePermittedOnesLeavesTheFirstInForce)
{
    // Written before `abre()` because the window reads the company parameters when it opens.
    // Turning the per-side flag off for company 1 is what makes column 7 show whose parameters
    // were taken.
    exec(QStringLiteral(
        "update novra_pec.parametros set utiliza_desclassificacao_banda = 0 where codigo_empresa = 1"));
    exec(QStringLiteral("call novra.pkg_novra_set_empresa(99)"));
    TF_CarcacaPesagem &w = abre();
    EXPECT_FALSE(listaEmpresas()->keyValue().isValid()) << "no selection";
    EXPECT_EQ(w.empresaSelecionada(), 1.0);
    EXPECT_FALSE(grade()->isColumnVisible(7)) << "company 1's parameters are in force";
}

// Pressing F3 in the lot edit opens a global lookup. The runner's callback receives the modal
// dialog, counts how many times it opened and keeps its SQL. It then picks the row whose Número is
// 3 and presses OK, so the choice goes through the same check as a typed lot.
TEST_F(CarcacaPesagemTest, F3LooksTheLotUpAndTheChoiceIsCheckedAsIfTyped)
{
    abre();
    QString statement;
    int aberturas = 0;
    ui::ScopedModalRunner runner([&](QWidget *dialog) {
        ++aberturas;
        auto *pesquisa = qobject_cast<framework::TF_PesquisaGlobal5 *>(dialog);
        // These asserts end only the callback, not the test. A failure still shows up as a failed
        // expectation below.
        ASSERT_NE(pesquisa, nullptr);
        auto *query = pesquisa->findChild<db::Query *>(QStringLiteral("Query"));
        auto *ok = pesquisa->findChild<QToolButton *>(QStringLiteral("B_OK"));
        ASSERT_TRUE(query && ok);
        statement = query->sql().join(u'\n');
        ASSERT_TRUE(query->locate(QStringLiteral("Número"), 3.0));
        ok->click();
    });
    editLote()->setFocus();
    test::typeKey(Qt::Key_F3);
    EXPECT_EQ(aberturas, 1) << "F3 in the lot edit opens the lookup";
    // The lookup's statement is filtered by the company currently selected.
    EXPECT_TRUE(statement.contains(QStringLiteral("O.CODIGO_EMPRESA = 1"))) << statement.toStdString();
    EXPECT_EQ(editLote()->value(), 3);
    // Lot 3 is closed, so once it is loaded the Close button turns into Release.
    EXPECT_EQ(botao("SpeedButton3")->text(), QStringLiteral("Li&berar")) << "the lot was loaded";
}

// `textos()` collects the shown messages in order, so `value(n)` checks the nth refusal. After
// every refusal the lot edit is reset to 0.
TEST_F(CarcacaPesagemTest, LotRefusalsAndAnotherCompanysLot)
{
    TF_CarcacaPesagem &w = abre();
    // Lot 5 has no slaughter schedule, so it is refused before the date or company is checked.
    escolheLote(5);
    EXPECT_EQ(
        textos().value(0),
        QStringLiteral("Operação não permitida!\nÉ necessário fazer a escala de abate antes da pesagem."));
    EXPECT_EQ(editLote()->value(), 0);
    // Lot 11 is refused for the slaughter date.
    escolheLote(11);
    EXPECT_EQ(textos().value(1), QStringLiteral("Lote não encontrado, para a data de abate informada!"));
    EXPECT_EQ(editLote()->value(), 0);

    // Lot 9 is company 2's, of today: refused under company 1, typed or looked up.
    escolheLote(9);
    EXPECT_EQ(textos().value(2), QStringLiteral("Lote não encontrado, para a empresa selecionada!"));
    EXPECT_EQ(editLote()->value(), 0);
    EXPECT_EQ(w.linhas().recordCount(), 0) << "nothing of lot 9 was loaded";
    QStringList listados;
    {
        // The runner lives inside the braces so that it handles only this lookup. It reads every
        // Número in the result and then cancels the dialog, so nothing gets chosen.
        ui::ScopedModalRunner runner([&](QWidget *dialog) {
            auto *query = dialog->findChild<db::Query *>(QStringLiteral("Query"));
            ASSERT_NE(query, nullptr);
            for (query->first(); !query->eof(); query->next())
                listados << query->fieldByName(QStringLiteral("Número")).asString();
            dialog->findChild<QToolButton *>(QStringLiteral("B_Cancela"))->click();
        });
        editLote()->setFocus();
        test::typeKey(Qt::Key_F3);
    }
    // Without this check, an empty list would let the two checks below pass with no real test.
    EXPECT_FALSE(listados.isEmpty());
    EXPECT_FALSE(listados.contains(QStringLiteral("9"))) << listados.join(u' ').toStdString();
    // Lot 10 must not be listed under company 1 either.
    EXPECT_FALSE(listados.contains(QStringLiteral("10"))) << listados.join(u' ').toStdString();

    // Under company 2 it is taken.
    escolheEmpresa(2);
    escolheLote(9);
    // Still three messages: accepting the lot added none.
    EXPECT_EQ(textos().size(), 3);
    EXPECT_EQ(editLote()->value(), 9);
    EXPECT_EQ(w.linhas().recordCount(), 2);
    // `DBText1` shows the same count as the rows loaded for lot 9.
    EXPECT_EQ(total("DBText1"), QStringLiteral("2"));
}

// This is a table of lots with what each one must show: the Close caption and whether it is
// enabled, the Import caption, a read-only grid, and a read-only weight column (column 2). For
// example, lot 3 is closed, so it shows Release and a read-only grid; lot 4 is imported, so it
// offers Undo Import and locks the weights instead.
TEST_F(CarcacaPesagemTest, CloseAndImportButtonsFollowTheLot)
{
    abre();
    struct Caso {
        double lote;
        QString encerrar;
        bool habilitado;
        QString importar;
        bool gradeSomenteLeitura;
        bool pesosSomenteLeitura;
    };
    const QList<Caso> casos{
        {1, QStringLiteral("&Encerrar"), true, QStringLiteral("&Importar Carcaças"), false, false},
        {2, QStringLiteral("&Encerrar"), false, QStringLiteral("&Importar Carcaças"), false, false},
        {3, QStringLiteral("Li&berar"), true, QStringLiteral("&Importar Carcaças"), true, false},
        {4, QStringLiteral("&Encerrar"), true, QStringLiteral("&Desfazer Importação"), false, true},
        {6, QStringLiteral("Li&berar"), true, QStringLiteral("&Importar Carcaças"), true,
         false}, // closed and cancelled
        {7, QStringLiteral("Li&berar"), false, QStringLiteral("&Importar Carcaças"), true,
         false}, // one of two cancelled
    };
    for (const Caso &c : casos) {
        // Lot 5 is left out because it is refused on load, as shown above.
        escolheLote(c.lote);
        EXPECT_EQ(botao("SpeedButton3")->text(), c.encerrar) << "lot " << c.lote;
        EXPECT_EQ(botao("SpeedButton3")->isEnabled(), c.habilitado) << "lot " << c.lote;
        EXPECT_EQ(botao("bImportarCarcaca")->text(), c.importar) << "lot " << c.lote;
        // The Import button stays enabled on every lot, whatever its caption.
        EXPECT_TRUE(botao("bImportarCarcaca")->isEnabled()) << "lot " << c.lote;
        EXPECT_EQ(grade()->isReadOnly(), c.gradeSomenteLeitura) << "lot " << c.lote;
        EXPECT_EQ(grade()->tableModel()->column(2).readOnly, c.pesosSomenteLeitura) << "lot " << c.lote;
    }
    // An imported lot without rows offers the import again.
    exec(QStringLiteral("delete from novra_pec.carcaca_pesagem where id_lote_abate = 4"));
    // The delete touched only the lot's weighing rows. Loading the lot again re-reads its state,
    // and the caption now depends on rows existing.
    escolheLote(4);
    EXPECT_EQ(botao("bImportarCarcaca")->text(), QStringLiteral("&Importar Carcaças"));
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
}

// Clicking the Total title sorts the rows. Reading TOTAL over every row checks that the order is
// ascending. Loading another company's lot afterwards checks that the sorted query still reloads
// and counts its rows.
TEST_F(CarcacaPesagemTest, ATitleClickSortsAndLaterReloadsKeepWorking)
{
    TF_CarcacaPesagem &w = abre();
    escolheLote(1);
    clicaTitulo(test::cTotal);
    ASSERT_TRUE(w.linhas().isOpen());
    QList<double> totais;
    for (w.linhas().first(); !w.linhas().eof(); w.linhas().next())
        totais << w.linhas().fieldByName(QStringLiteral("TOTAL")).asFloat();
    EXPECT_TRUE(std::is_sorted(totais.begin(), totais.end()));
    escolheEmpresa(2);
    escolheLote(9);
    EXPECT_EQ(w.linhas().recordCount(), 2);
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
}

// The discount is turned off for company 1, and the totals label `DBText2` is captured as text
// before row 3 is weighed.
TEST_F(CarcacaPesagemTest, SavingKeepsTheTotalsWhileMovingRereadsThem)
{
    exec(QStringLiteral(
        "update novra_pec.parametros set utiliza_desconto_default_preco = 0 where codigo_empresa = 1"));
    TF_CarcacaPesagem &w = abre();
    escolheLote(1);
    const QString antes = total("DBText2");
    pesa(w, 3, 150, 150);
    EXPECT_EQ(total("DBText2"), antes) << "saving does not re-read the totals";
    // `pesa` leaves row 3 current, so `next()` really changes the row, and that change is what
    // refreshes the totals.
    w.linhas().next();
    EXPECT_NE(total("DBText2"), antes) << "moving to another row does";
}

// Lot 1 has weighing rows but, once its pens are deleted, it gets the same refusal as a lot with
// no schedule.
TEST_F(CarcacaPesagemTest, ALotWithRowsButNoPensIsRefused)
{
    exec(QStringLiteral("delete from novra_pec.lote_abate_curral where id_lote_abate = 1"));
    abre();
    escolheLote(1);
    // Comparing the whole list proves this was the only message.
    EXPECT_EQ(textos(),
              QStringList{QStringLiteral(
                  "Operação não permitida!\nÉ necessário fazer a escala de abate antes da pesagem.")});
    EXPECT_EQ(editLote()->value(), 0);
}

// Under stock control version 2, lot 1's grid lists 5 of its rows. The `DBText1` count still
// covers all 6, the number the grid shows under the default version.
TEST_F(CarcacaPesagemTest, VersionTwoListsOnlyTheModulesRowsWhileTotalsCountAll)
{
    exec(QStringLiteral("update novra.config_novra set versao_controle_estoque = 2"));
    TF_CarcacaPesagem &w = abre();
    escolheLote(1);
    EXPECT_EQ(w.linhas().recordCount(), 5);
    EXPECT_EQ(total("DBText1"), QStringLiteral("6"));
}

TEST_F(CarcacaPesagemTest, TheWeightClassFollowsTheDiscountedTotal)
{
    // `usaDesconto` is written straight into the parameter; `pesoClasse` is the weight whose band
    // the stored class must match.
    struct Caso {
        double usaDesconto;
        double peso1, peso2;
        double pesoClasse;
    };
    // 102 + 102 = 204: less 2 % it is 199.92 (band 100.01-200), without the discount 204
    // (band 200.01-300); 120 + 118 = 238 less 2 % is 233.24.
    const QList<Caso> casos{
        {1, 102, 102, 199.92}, {0, 102, 102, 204}, {1, 120, 118, 233.24}, {0, 120, 118, 238}};
    // The window is opened again for each case, because the discount parameters are read when it
    // opens.
    for (const Caso &c : casos) {
        exec(QStringLiteral("update novra_pec.parametros set utiliza_desconto_default_preco = %1, "
                            "perc_desconto_acerto_preco = 2 where codigo_empresa = 1")
                 .arg(c.usaDesconto));
        TF_CarcacaPesagem &w = abre();
        escolheLote(1);
        const QString especie = QStringLiteral(
            "(select id_especie_gado from novra_pec.carcaca_pesagem where id_carcaca_pesagem = 3)");
        pesa(w, 3, c.peso1, c.peso2);
        EXPECT_EQ(w.linhas().state(), db::Query::State::Browse);
        // `conta` reads the query's single value as an integer. Here that value is the id of the
        // active band of row 3's species that holds `pesoClasse`. For example, with the discount
        // on, 199.92 falls in the 100.01-200 band.
        const int esperada =
            conta(QStringLiteral("select id_classificacao_pesagem from novra_pec.classificacao_pesagem "
                                 "where id_especie_gado = %1 and codigo_empresa = 1 and ativo = 1 "
                                 "and %2 between peso_inicial and peso_final")
                      .arg(especie)
                      .arg(c.pesoClasse));
        EXPECT_EQ(conta(QStringLiteral("select id_classificacao_pesagem from novra_pec.carcaca_pesagem where "
                                       "id_carcaca_pesagem = 3")),
                  esperada)
            << c.peso1 << "+" << c.peso2 << " discount " << c.usaDesconto;
        // 2 % is stored on the row in every case, even when the discount is not used.
        EXPECT_EQ(conta(QStringLiteral("select percentual_desconto_peso from novra_pec.carcaca_pesagem where "
                                       "id_carcaca_pesagem = 3")),
                  2);
        // Both the stored sum and the grid's TOTAL keep the undiscounted weights. The discount
        // only chooses the class.
        EXPECT_EQ(test::scalar(
                      m_db->db(),
                      QStringLiteral(
                          "select peso1 + peso2 from novra_pec.carcaca_pesagem where id_carcaca_pesagem = 3"))
                      .toDouble(),
                  c.peso1 + c.peso2);
        EXPECT_EQ(w.linhas().fieldByName(QStringLiteral("TOTAL")).asFloat(), c.peso1 + c.peso2);
    }
}

// The discount is off, so the weight is kept as typed. Row 3's Peso1 cell (column index 2) is
// selected with the window active, because key clicks go to the focus widget.
TEST_F(CarcacaPesagemTest, TypingAWeightInTheGridSavesItWhenTheRowIsLeft)
{
    exec(QStringLiteral(
        "update novra_pec.parametros set utiliza_desconto_default_preco = 0 where codigo_empresa = 1"));
    TF_CarcacaPesagem &w = abre();
    escolheLote(1);
    w.activateWindow();
    // `qWaitForWindowActive` fails when the window never gets focus. Without focus, the typed keys
    // would go nowhere.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    ASSERT_TRUE(w.linhas().locate(QStringLiteral("ID_CARCACA_PESAGEM"), 3.0));
    grade()->setFocus();
    grade()->setSelectedIndex(2); // Peso1
    QApplication::processEvents();
    // Each key goes where the keyboard sends it: the grid first, then the cell editor it opens.
    test::typeText(QStringLiteral("150,5"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QApplication::processEvents();
    // Index 3 is skipped: Enter goes from 2 straight to 4.
    EXPECT_EQ(grade()->selectedIndex(), 4) << "Enter in Peso1 moves on to Peso2";
    // Leaving the row with Down is what posts it. Only after that is the weight in the table.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_EQ(test::scalar(
                  m_db->db(),
                  QStringLiteral("select peso1 from novra_pec.carcaca_pesagem where id_carcaca_pesagem = 3"))
                  .toDouble(),
              150.5);
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
    // Neither an error nor a dialog was raised on the way.
    EXPECT_TRUE(textos().isEmpty()) << textos().join(u'\n').toStdString();
}

TEST_F(CarcacaPesagemTest, TheClassFollowsTheHeadersCompanyAndTheParametersStayThoseOfTheOpening)
{
    // Company 1 (opened with) discounts 2 %; company 2 does not. 102 + 102 = 204.
    exec(QStringLiteral("update novra_pec.parametros set utiliza_desconto_default_preco = 1, "
                        "perc_desconto_acerto_preco = 2 where codigo_empresa = 1"));
    exec(QStringLiteral("update novra_pec.parametros set utiliza_desconto_default_preco = 0, "
                        "perc_desconto_acerto_preco = 0 where codigo_empresa = 2"));
    TF_CarcacaPesagem &w = abre();
    escolheLote(1);
    // The company is switched after the lot is loaded, so the header says company 2 while the
    // window keeps the parameters read at opening.
    escolheEmpresa(2);
    EXPECT_EQ(w.empresaSelecionada(), 2.0);
    pesa(w, 3, 102, 102);
    const QString especie = QStringLiteral(
        "(select id_especie_gado from novra_pec.carcaca_pesagem where id_carcaca_pesagem = 3)");
    // Company 1's 2 % discount still applies, so 204 becomes 199.92. The band, however, is taken
    // from company 2's classification table.
    const int esperada =
        conta(QStringLiteral("select id_classificacao_pesagem from novra_pec.classificacao_pesagem "
                             "where id_especie_gado = %1 and codigo_empresa = 2 and ativo = 1 "
                             "and 199.92 between peso_inicial and peso_final")
                  .arg(especie));
    EXPECT_EQ(
        conta(QStringLiteral(
            "select id_classificacao_pesagem from novra_pec.carcaca_pesagem where id_carcaca_pesagem = 3")),
        esperada);
    // The stored discount is company 1's 2 %, even though company 2 has none.
    EXPECT_EQ(
        conta(QStringLiteral(
            "select percentual_desconto_peso from novra_pec.carcaca_pesagem where id_carcaca_pesagem = 3")),
        2);
    EXPECT_TRUE(grade()->isColumnVisible(7)) << "company 1's per-side destinations stay in force";
}

TEST_F(CarcacaPesagemTest, ABoundIsInTheClassAndAGapKeepsTheRowInEdit)
{
    exec(QStringLiteral(
        "update novra_pec.parametros set utiliza_desconto_default_preco = 0 where codigo_empresa = 1"));
    TF_CarcacaPesagem &w = abre();
    escolheLote(1);
    // 400 passes, which shows that the upper bound belongs to its band.
    pesa(w, 3, 200, 200); // 400 = peso_final of the band 300.01-400
    EXPECT_EQ(w.linhas().state(), db::Query::State::Browse);
    EXPECT_TRUE(textos().isEmpty());

    // At 405 no band matches. The post is refused with an error box, the row stays in Edit holding
    // 205, and the table keeps the 200 posted just before.
    pesa(w, 3, 200, 205); // 405: in the gap
    EXPECT_EQ(textos(), QStringList{QStringLiteral(
                            "Classificação Pesagem não cadastrada para a empresa selecionada.")});
    EXPECT_EQ(ui::DialogSeam::records().value(0).kind, ui::MsgKind::Error);
    EXPECT_EQ(w.linhas().state(), db::Query::State::Edit);
    EXPECT_EQ(w.linhas().fieldByName(QStringLiteral("PESO2")).asFloat(), 205);
    EXPECT_EQ(test::scalar(
                  m_db->db(),
                  QStringLiteral("select peso2 from novra_pec.carcaca_pesagem where id_carcaca_pesagem = 3"))
                  .toDouble(),
              200);
    // `cancel()` drops the pending 205 so the query does not end the test in Edit.
    w.linhas().cancel();
}

TEST_F(CarcacaPesagemTest, NewRowsAreRefused)
{
    TF_CarcacaPesagem &w = abre();
    // With no lot, Insert is refused with a message asking for the lot.
    test::typeKey(Qt::Key_Insert);
    EXPECT_EQ(textos(), QStringList{QStringLiteral("É necessário informar o lote!")});

    escolheLote(1);
    const int antes = w.linhas().recordCount();
    // With a lot loaded, Insert is refused silently. A direct `append()` is refused too (`guard`
    // returns false), and the row count, the Browse state and the single message all stay as they
    // were.
    test::typeKey(Qt::Key_Insert);
    EXPECT_FALSE(ui::guard([&] { w.linhas().append(); })); // moving past the last row
    EXPECT_EQ(w.linhas().recordCount(), antes);
    EXPECT_EQ(w.linhas().state(), db::Query::State::Browse);
    EXPECT_EQ(textos().size(), 1) << "refused silently";
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();

    // On a closed lot, Insert brings a titled warning. It is the second dialog record, after the
    // no-lot message, and its lines are separated by `\r`.
    escolheLote(3); // closed
    test::typeKey(Qt::Key_Insert);
    ASSERT_EQ(ui::DialogSeam::records().size(), 2);
    const ui::DialogRecord caixa = ui::DialogSeam::records().at(1);
    EXPECT_EQ(caixa.title, QStringLiteral("Atenção"));
    EXPECT_EQ(caixa.text,
              QStringLiteral("Atenção!\rEste Lote já está encerrado. Portanto não pode ser alterado.\r"
                             "Para alterá-lo, clique no botão \"Liberar\"."));
}

// This is the grid's own keys: Down on the last row and Insert must neither append nor post
// anything on an open lot.
TEST_F(CarcacaPesagemTest, DownOnTheLastRowAndInsertInTheGridAddNothing)
{
    TF_CarcacaPesagem &w = abre();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    escolheLote(1);
    grade()->setFocus();
    w.linhas().last();
    QApplication::processEvents();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Insert);
    QApplication::processEvents();
    // Still the 6 rows of lot 1, in Browse, with no message.
    EXPECT_EQ(w.linhas().recordCount(), 6);
    EXPECT_EQ(w.linhas().state(), db::Query::State::Browse);
    EXPECT_TRUE(textos().isEmpty()) << textos().join(u'\n').toStdString();

    escolheLote(3); // closed: Insert runs the new-row command's refusal
    grade()->setFocus();
    QApplication::processEvents();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Insert);
    // On closed lot 3 this warning is the first dialog of the test, and the lot keeps its 4 rows.
    ASSERT_EQ(ui::DialogSeam::records().size(), 1);
    EXPECT_EQ(ui::DialogSeam::records().at(0).title, QStringLiteral("Atenção"));
    EXPECT_EQ(w.linhas().recordCount(), 4);
}

// `m_resposta` answers the confirmation box. With No, row 4 stays in the table.
TEST_F(CarcacaPesagemTest, DeletingARowAsksAndRemovesItsSlaughterRecord)
{
    TF_CarcacaPesagem &w = abre();
    escolheLote(1);
    ASSERT_TRUE(w.linhas().locate(QStringLiteral("ID_CARCACA_PESAGEM"), 4.0));
    m_resposta = ui::Button::No;
    botao("B_Exclui")->click();
    EXPECT_EQ(textos(), QStringList{QStringLiteral("Deseja excluir registro?")});
    EXPECT_EQ(
        conta(QStringLiteral("select count(*) from novra_pec.carcaca_pesagem where id_carcaca_pesagem = 4")),
        1);

    // The row is located again before the second click, so the delete targets row 4 whatever the
    // first click left current.
    ASSERT_TRUE(w.linhas().locate(QStringLiteral("ID_CARCACA_PESAGEM"), 4.0));
    m_resposta = ui::Button::Yes;
    botao("B_Exclui")->click();
    // With Yes, the row and its slaughter record are both removed. The grid and the `DBText1`
    // count drop from 6 to 5.
    EXPECT_EQ(
        conta(QStringLiteral("select count(*) from novra_pec.carcaca_pesagem where id_carcaca_pesagem = 4")),
        0);
    EXPECT_EQ(
        conta(QStringLiteral("select count(*) from novra_pec.registro_abate where id_carcaca_pesagem = 4")),
        0);
    EXPECT_EQ(w.linhas().recordCount(), 5);
    EXPECT_EQ(total("DBText1"), QStringLiteral("5"));
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
}

TEST_F(CarcacaPesagemTest, AFailedQuarteringReversalIsReportedAndTheDeletionGoesOn)
{
    // Row 2 of lot 1 was released to stock entry; under 'P' deleting it reverses the quartering.
    exec(QStringLiteral("update novra.config_novra set gerar_estoque_abate = 'P'"));
    // Renaming the reversal procedure makes any call to it fail, so the failure path can be
    // watched.
    exec(QStringLiteral(
        "alter procedure novra_pcp.pkg_quarteio_estorna_quart_pesagem_carcaca(numeric, numeric) "
        "rename to estorna_fora_do_ar"));
    TF_CarcacaPesagem &w = abre();
    escolheLote(1);
    ASSERT_TRUE(w.linhas().locate(QStringLiteral("ID_CARCACA_PESAGEM"), 2.0));
    m_resposta = ui::Button::Yes;
    botao("B_Exclui")->click();
    // Two messages: the confirmation, then the reversal error, which is recorded as an Error box.
    ASSERT_EQ(textos().size(), 2) << textos().join(u'\n').toStdString();
    EXPECT_EQ(textos().at(0), QStringLiteral("Deseja excluir registro?"));
    EXPECT_TRUE(textos().at(1).startsWith(QStringLiteral("Erro ao Estornar o Quarteio das Carcaças")))
        << textos().at(1).toStdString();
    EXPECT_EQ(ui::DialogSeam::records().at(1).kind, ui::MsgKind::Error);
    // The failed reversal does not stop the delete; row 2 is gone.
    EXPECT_EQ(
        conta(QStringLiteral("select count(*) from novra_pec.carcaca_pesagem where id_carcaca_pesagem = 2")),
        0);
}

// Without the 'P' setting, deleting row 2 must not call the reversal. With the procedure renamed,
// a call would have added an error message.
TEST_F(CarcacaPesagemTest, UnderEDeletingAReleasedRowReversesNothing)
{
    exec(QStringLiteral(
        "alter procedure novra_pcp.pkg_quarteio_estorna_quart_pesagem_carcaca(numeric, numeric) "
        "rename to estorna_fora_do_ar"));
    TF_CarcacaPesagem &w = abre();
    escolheLote(1);
    ASSERT_TRUE(w.linhas().locate(QStringLiteral("ID_CARCACA_PESAGEM"), 2.0));
    m_resposta = ui::Button::Yes;
    botao("B_Exclui")->click();
    EXPECT_EQ(textos(), QStringList{QStringLiteral("Deseja excluir registro?")})
        << "the reversal was not called";
    EXPECT_EQ(
        conta(QStringLiteral("select count(*) from novra_pec.carcaca_pesagem where id_carcaca_pesagem = 2")),
        0);
}

// The refusal on imported lot 4 lands in `m_erros`, not in the dialog texts, and all 3 rows
// remain.
TEST_F(CarcacaPesagemTest, AnImportedLotRefusesDeletingRows)
{
    abre();
    escolheLote(4);
    m_resposta = ui::Button::Yes;
    botao("B_Exclui")->click();
    EXPECT_EQ(
        m_erros,
        QStringList{QStringLiteral(
            "Atenção! Utilize a opção Desfazer Importação para Lotes com Pesagens de Abate Importadas ")});
    EXPECT_EQ(conta(QStringLiteral("select count(*) from novra_pec.carcaca_pesagem where id_lote_abate = 4")),
              3);
}

// On imported lot 4, the Import button undoes the import after a confirmation. With No, the 3 rows
// stay.
TEST_F(CarcacaPesagemTest, UndoingAnImport)
{
    TF_CarcacaPesagem &w = abre();
    escolheLote(4);
    m_resposta = ui::Button::No;
    botao("bImportarCarcaca")->click();
    EXPECT_EQ(textos(), QStringList{QStringLiteral("Confirma a exclusão das Carcaças Importadas? ")});
    EXPECT_EQ(conta(QStringLiteral("select count(*) from novra_pec.carcaca_pesagem where id_lote_abate = 4")),
              3);

    m_resposta = ui::Button::Yes;
    botao("bImportarCarcaca")->click();
    // With Yes, the rows, their slaughter records and any chamber history items left without a
    // slaughter record all go. The import flag returns to 0, the caption returns to Import and the
    // grid is empty.
    EXPECT_EQ(conta(QStringLiteral("select count(*) from novra_pec.carcaca_pesagem where id_lote_abate = 4")),
              0);
    EXPECT_EQ(conta(QStringLiteral("select count(*) from novra_pec.registro_abate where id_lote_abate = 4")),
              0);
    EXPECT_EQ(conta(QStringLiteral("select count(*) from novra_pec.historico_abertura_camara_item i "
                                   "where not exists (select 1 from novra_pec.registro_abate r where "
                                   "r.id_registro_abate = i.id_registro_abate)")),
              0);
    EXPECT_EQ(
        conta(QStringLiteral("select pesagens_importadas from novra_pec.lote_abate where id_lote_abate = 4")),
        0);
    EXPECT_EQ(botao("bImportarCarcaca")->text(), QStringLiteral("&Importar Carcaças"));
    EXPECT_EQ(w.linhas().recordCount(), 0);

    // A closed lot refuses the undo.
    exec(QStringLiteral("update novra_pec.lote_abate set pesagens_importadas = 1 where id_lote_abate = 3"));
    escolheLote(3);
    botao("bImportarCarcaca")->click();
    EXPECT_EQ(m_erros, QStringList{QStringLiteral(
                           "Atenção! Lote Encerrado, não é possível desfazer a importação do arquivo")});
    EXPECT_EQ(conta(QStringLiteral("select count(*) from novra_pec.carcaca_pesagem where id_lote_abate = 3")),
              4);
}

TEST_F(CarcacaPesagemTest, ChildWindowsThatNeedALotRefuseWithoutOne)
{
    abre();
    // All three buttons stay enabled with no lot, and each click ends in the same warning, so
    // three identical texts are expected.
    for (const char *nome : {"bGerarCarcacas", "bImportarCarcaca", "bRomaneio"}) {
        QToolButton *b = botao(nome);
        EXPECT_TRUE(b->isEnabled()) << nome;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    EXPECT_EQ(textos(), QStringList(3, QStringLiteral("Atenção! Lote não selecionado!")));
    // Every one of the three dialogs is a Warning.
    for (const ui::DialogRecord &r : ui::DialogSeam::records())
        EXPECT_EQ(r.kind, ui::MsgKind::Warning);
    // A live button is navy, a disabled one is not.
    EXPECT_EQ(botao("B_Localiza")->palette().color(QPalette::Active, QPalette::ButtonText),
              QColor(0, 0, 128));
    EXPECT_NE(botao("SpeedButton3")->palette().color(QPalette::Disabled, QPalette::ButtonText),
              QColor(0, 0, 128));
}

} // namespace
