// The dead-animal count window as the close command of the weighing window shows it (company 1
// asks for the count): its controls and prefilled values, the checks of a save in their order,
// a failed check that keeps the operator's values, and the save that writes the two counts.
#include "tests/support/Operator.h"
#include "tests/weighing/closing/EncerramentoFixture.h"

#include "platform/ui/DbEdit.h"
#include "platform/ui/DbText.h"
#include "platform/ui/Modal.h"
#include "weighing/closing/ConferenciaMortos.h"
#include "weighing/closing/U_LoteAbateQuantidadeMortos.h"

#include <QAction>

using namespace pesagem;
using weighing::TF_LoteAbateQuantidadeMortos;

namespace {

// Drives the dead-count window through the closing path: each test arms a ScopedModalRunner with
// what to do once the window is shown modally, then picks lot 1 in the weighing window and clicks
// the close command. Afterwards it checks the dialog texts recorded by the seam, whether the lot
// closed, its quartos count and the two count columns. The four Falha texts are the warnings of
// the save checks in the order the checks run, and PerguntaGravar is the save question that SetUp
// answers No. The helpers find controls by object name, retype the sequestration edit and read
// both counts back as one string in which null stays visible.
const QString PerguntaGravar = QStringLiteral("Dados alterados. Deseja gravar o registro?");
// Expected when company 1's transport-death destination is null or 0, and also for a company with
// no parameters; it is the first check of a save.
const QString Falha1 =
    QStringLiteral("Atenção! Não existe Destino parametrizado para Animais Mortos em Viagem nos "
                   "Parametros de Compra Gado! Verifique!");
// Expected when the sequestration destination is null; it is checked after the transport one, so a
// case reaches it only with that destination set.
const QString Falha2 =
    QStringLiteral("Atenção! Não existe Destino parametrizado para Animais Mortos em Sequestro nos "
                   "Parametros de Compra Gado! Verifique!");
// Expected when the typed sequestration count does not match the rows weighed as sequestration;
// when both counts are wrong, this one is shown rather than Falha4.
const QString Falha3 =
    QStringLiteral("\"Atenção! A quantidade de animais mortos em sequestro não confere com as "
                   "pesagens cadastradas para este Lote! Verifique!");
// Expected when the transport count does not match the lot's rows typed as transport deaths.
const QString Falha4 =
    QStringLiteral("\"Atenção! A quantidade de animais mortos em Viagem não confere com as "
                   "pesagens cadastradas para este Lote! Verifique!");

// Adds to the closing fixture the answers for this window's dialogs and helpers that reach its
// controls by object name; every query here acts on lot 1.
class MortosTest : public test::EncerramentoFixture {
protected:
    void SetUp() override
    {
        // The base setup runs before the answer is set, so the answer below is the one in force
        // for every test.
        EncerramentoFixture::SetUp();
        // Save questions are answered No, so that leaving the window drops the record.
        responde = [](const ui::DialogRecord &r) {
            if (r.text == PerguntaGravar)
                return ui::Button::No;
            // Any other confirmation, such as the close question, is answered Yes, so the close
            // command goes on to the count window; warnings and errors get Ok.
            return r.kind == ui::MsgKind::Confirmation ? ui::Button::Yes : ui::Button::Ok;
        };
    }

    /// Shows the window as the modal run would and waits until it is active.
    static TF_LoteAbateQuantidadeMortos *mostra(QWidget *w)
    {
        // Null when the modal run shows some other window; the callers then stop with ASSERT_NE.
        auto *janela = qobject_cast<TF_LoteAbateQuantidadeMortos *>(w);
        EXPECT_NE(janela, nullptr);
        EXPECT_TRUE(test::showActive(w));
        return janela;
    }
    template <typename T> static T *filho(QWidget *w, const char *nome)
    {
        // Finds a T anywhere under w by object name; a miss is reported with the name and yields
        // null.
        T *c = w->findChild<T *>(QString::fromLatin1(nome));
        EXPECT_NE(c, nullptr) << nome;
        return c;
    }
    /// Types `texto` into the sequestration count, in place of what it shows.
    static void digitaSequestro(QWidget *w, const QString &texto)
    {
        test::retype(filho<ui::DbEdit>(w, "DBEdit9"), texto);
    }
    // Tries a label first and then an edit under the same name, so one helper reads both DBText
    // and DBEdit controls; a name that is neither records a failure and yields an empty string.
    static QString texto(QWidget *w, const char *nome)
    {
        if (auto *t = qobject_cast<ui::DbText *>(w->findChild<QWidget *>(QString::fromLatin1(nome))))
            return t->text();
        if (auto *e = qobject_cast<ui::DbEdit *>(w->findChild<QWidget *>(QString::fromLatin1(nome))))
            return e->text();
        ADD_FAILURE() << nome;
        return {};
    }
    QVariant contagens() const
    {
        // Joins lot 1's two counts as transport/sequestration with null spelled out, so one
        // comparison tells an unwritten count from 0; e.g. 1 in transport and 3 in sequestration
        // read "1/3".
        return valor(QStringLiteral("select coalesce(qtde_mortos_viagem::text, 'null') || '/' || "
                                    "coalesce(qtde_mortos_sequestro::text, 'null') "
                                    "from novra_pec.lote_abate where id_lote_abate = 1"));
    }
    /// Adds `n` rows for the domestic market to lot 1.
    void acrescentaLinhas(int n) const
    {
        // Row g gets id 1400 + g and carcass numbers 100 + 2g and 101 + 2g; g = 3 gives id 1403
        // with 106 and 107. The delete in TheLotMayNotHaveWeighedMoreThanItReceived trims by this
        // id range.
        exec(QStringLiteral("insert into novra_pec.carcaca_pesagem (id_carcaca_pesagem, id_lote_abate, "
                            "carcaca1, carcaca2,"
                            " peso1, peso2, id_especie_gado, id_classificacao_pesagem, id_qualidade_carcaca,"
                            " id_tipificacao_gado, id_tipificacao_carcaca, origem, modificado)"
                            " select 1400 + g, 1, 100 + 2 * g, 101 + 2 * g, 120, 118, 1, 13, 1, 1, 1, 'M', 0"
                            " from generate_series(1, %1) g")
                 .arg(n));
    }
};

// Checks the prefilled values: lot 1's weighing rows give one death in transport and six rows
// weighed.
TEST_F(MortosTest, TheWindowShowsTheLotsDeadAsTheWeighingsHaveThem)
{
    // Row 5 is the one dead in transport; it weighs 1,234.50 + 100 kg.
    exec(QStringLiteral(
        "update novra_pec.carcaca_pesagem set peso1 = 1234.5, peso2 = 100 where id_carcaca_pesagem = 5"));
    // Set inside the runner and checked after the click, so a window that never appears fails the
    // test.
    bool vista = false;
    ui::ScopedModalRunner runner([&](QWidget *w) {
        TF_LoteAbateQuantidadeMortos *janela = mostra(w);
        ASSERT_NE(janela, nullptr);
        vista = true;
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Quantidade Animais Mortos Lote"));
        // The window edits one existing record, so new is hidden and its menu action is disabled.
        EXPECT_FALSE(filho<QToolButton>(w, "B_Novo")->isVisible());
        EXPECT_FALSE(filho<QAction>(w, "Novo1")->isEnabled());
        EXPECT_TRUE(filho<QToolButton>(w, "B_Grava")->isVisible());
        EXPECT_TRUE(filho<QToolButton>(w, "B_Sair")->isVisible());
        auto *viagem = filho<ui::DbEdit>(w, "DBEdit1");
        // The transport count comes from the weighings and cannot be typed; the greying shows as a
        // base colour equal to the window colour.
        EXPECT_TRUE(viagem->isReadOnly());
        EXPECT_EQ(viagem->palette().color(QPalette::Base), viagem->palette().color(QPalette::Window))
            << "greyed";
        // Focus starts on the sequestration count, the only value the operator types.
        EXPECT_EQ(QApplication::focusWidget(), filho<ui::DbEdit>(w, "DBEdit9"));
        EXPECT_FALSE(janela->vConfirmado);
        EXPECT_EQ(texto(w, "DBEdit1"), QStringLiteral("1"));
        EXPECT_EQ(texto(w, "DBEdit9"), QStringLiteral("0"));
        EXPECT_EQ(texto(w, "DBText18"), QStringLiteral("1"));
        // Weights use a decimal comma and dot thousands: row 5's 1,234.50 + 100 kg reads 1.334,50.
        EXPECT_EQ(texto(w, "DBText1"), QStringLiteral("1.334,50"));
        EXPECT_EQ(texto(w, "DBText2"), QStringLiteral("0,00"));
        EXPECT_EQ(texto(w, "DBText3"), QStringLiteral("1.334,50"));
        auto *registro = filho<db::Query>(w, "MainTable");
        // The record carries the company and the number weighed, 6 rows; the save checks use both.
        EXPECT_EQ(registro->fieldByName(QStringLiteral("CODIGO_EMPRESA")).asFloat(), 1);
        EXPECT_EQ(registro->fieldByName(QStringLiteral("QTDE_PESADAS")).asFloat(), 6);

        // Leaving the count edit adds the two counts up; "&Sair" then leaves without a save.
        digitaSequestro(w, QStringLiteral("2"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); // Enter acts as Tab
        // DBText18 sums both counts: before typing it showed 1 + 0 = 1, and the 1 in transport
        // plus the 2 typed gives 3.
        EXPECT_EQ(texto(w, "DBText18"), QStringLiteral("3"));
        // Sair on a changed record asks PerguntaGravar, and the No answer drops the typed 2.
        filho<QToolButton>(w, "B_Sair")->click();
        EXPECT_FALSE(w->isVisible());
        EXPECT_FALSE(janela->vConfirmado);
    });
    abre();
    escolheLote(1);
    encerrar()->click();
    EXPECT_TRUE(vista);
    // Exactly two dialogs: the close question, answered Yes, then the save question from Sair; no
    // check ran because nothing was saved.
    EXPECT_EQ(textos(), (QStringList{QStringLiteral("Deseja Encerrar o Lote?"), PerguntaGravar}));
    EXPECT_FALSE(loteEncerrado(1)) << "leaving the window abandons the closing";
    // No quartos were made and neither count was written, so leaving the window left the lot as it
    // was.
    EXPECT_EQ(quartos(1), 0);
    EXPECT_EQ(contagens().toString(), QStringLiteral("null/null"));
    // The close command keeps its close caption while the lot is open; it reads Li&berar once the
    // lot is closed.
    EXPECT_EQ(encerrar()->text(), QStringLiteral("&Encerrar"));
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
}

TEST_F(MortosTest, TheChecksRunInOrderAndAFailureKeepsTheOperatorsValues)
{
    struct Caso {
        const char *descricao;
        QString antes;     // brings lot 1 or company 1 into the case
        QString depois;    // undoes it
        QString sequestro; // typed into DBEdit9
        QString mensagem;
    };
    // Removes the transport death: row 5 is no longer typed 3 and the pens report no dead, so
    // every count is 0 and only a missing destination can fail.
    const QString semTransporte = QStringLiteral(
        "update novra_pec.carcaca_pesagem set id_tipificacao_gado = 1 where id_carcaca_pesagem = 5;"
        "update novra_pec.lote_abate_curral set quantidade_morto = 0 where id_lote_abate = 1;");
    // Puts back row 5's transport typing and one dead at pen item 2; the cases use it to undo
    // their changes.
    const QString comTransporte = QStringLiteral(
        "update novra_pec.carcaca_pesagem set id_tipificacao_gado = 3 where id_carcaca_pesagem = 5;"
        "update novra_pec.lote_abate_curral set quantidade_morto = 1 where id_lote_abate = 1 and "
        "id_item_recebimento_gado = 2;");
    // Each case breaks one check and expects that check's warning as the second dialog, after the
    // close question; depois undoes antes so a case does not leak into the next. A typed "0,5"
    // fails the sequestration check like any other wrong count.
    const QList<Caso> casos{
        {"no transport-death destination, all counts 0",
         semTransporte +
             QStringLiteral(
                 "update novra_pec.parametros set tipificacao_mortos = null where codigo_empresa = 1"),
         comTransporte +
             QStringLiteral(
                 "update novra_pec.parametros set tipificacao_mortos = 3 where codigo_empresa = 1"),
         QStringLiteral("0"), Falha1},
        {"transport-death destination 0",
         QStringLiteral("update novra_pec.parametros set tipificacao_mortos = 0 where codigo_empresa = 1"),
         QStringLiteral("update novra_pec.parametros set tipificacao_mortos = 3 where codigo_empresa = 1"),
         QStringLiteral("0"), Falha1},
        {"no sequestration destination",
         QStringLiteral(
             "update novra_pec.parametros set tipificacao_sequestro = null where codigo_empresa = 1"),
         QStringLiteral("update novra_pec.parametros set tipificacao_sequestro = 4 where codigo_empresa = 1"),
         QStringLiteral("0"), Falha2},
        {"one typed, no row in sequestration", QString(), QString(), QStringLiteral("1"), Falha3},
        {"two dead at the pens, one row dead in transport",
         QStringLiteral("update novra_pec.lote_abate_curral set quantidade_morto = 2 where id_lote_abate = 1 "
                        "and id_item_recebimento_gado = 2"),
         comTransporte, QStringLiteral("0"), Falha4},
        {"both counts wrong: sequestration first",
         QStringLiteral("update novra_pec.lote_abate_curral set quantidade_morto = 2 where id_lote_abate = 1 "
                        "and id_item_recebimento_gado = 2"),
         comTransporte, QStringLiteral("5"), Falha3},
        {"a decimal count", QString(), QString(), QStringLiteral("0,5"), Falha3},
    };
    // The weighing window opens once; each case picks lot 1 again and reruns the close command.
    abre();
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.descricao);
        if (!c.antes.isEmpty())
            exec(c.antes);
        // Clears the recorded dialogs so that records().at(1) is this case's warning.
        ui::DialogSeam::clear();
        bool vista = false;
        ui::ScopedModalRunner runner([&](QWidget *w) {
            TF_LoteAbateQuantidadeMortos *janela = mostra(w);
            ASSERT_NE(janela, nullptr);
            vista = true;
            auto *registro = filho<db::Query>(w, "MainTable");
            digitaSequestro(w, c.sequestro);
            filho<QToolButton>(w, "B_Grava")->click();
            EXPECT_TRUE(w->isVisible()) << "a failed check keeps the window open";
            EXPECT_FALSE(janela->vConfirmado);
            // After a failed check the record stays in edit and holds the text exactly as typed,
            // in the edit and in the field, e.g. "0,5", while the database still reads null/null.
            EXPECT_EQ(registro->state(), db::Query::State::Edit);
            EXPECT_EQ(texto(w, "DBEdit9"), c.sequestro);
            EXPECT_EQ(registro->fieldByName(QStringLiteral("QTDE_MORTOS_SEQUESTRO")).asString(), c.sequestro);
            EXPECT_EQ(contagens().toString(), QStringLiteral("null/null")) << "nothing written";
            // Leaving asks the save question, which is answered No, so the typed value is dropped
            // before depois runs.
            filho<QToolButton>(w, "B_Sair")->click();
            EXPECT_FALSE(w->isVisible());
        });
        escolheLote(1);
        encerrar()->click();
        EXPECT_TRUE(vista);
        // There must be at least the close question and the warning; index 1 is the warning.
        ASSERT_GE(ui::DialogSeam::records().size(), 2);
        const ui::DialogRecord falha = ui::DialogSeam::records().at(1);
        EXPECT_EQ(falha.text, c.mensagem);
        EXPECT_EQ(falha.kind, ui::MsgKind::Warning);
        EXPECT_EQ(falha.buttons, ui::Buttons(ui::Button::Ok));
        EXPECT_FALSE(loteEncerrado(1));
        EXPECT_EQ(quartos(1), 0);
        // Undoes the case only after the window has closed, so the next case starts from the
        // fixture's data.
        if (!c.depois.isEmpty())
            exec(c.depois);
    }
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
}

TEST_F(MortosTest, TheLotMayNotHaveWeighedMoreThanItReceived)
{
    // Lot 1 received 10 live and 1 dead animal and has 6 rows: 5 more pass, 6 more do not.
    struct Caso {
        int linhas;
        QString mensagem;
    };
    // With 6 more rows the lot has 12 weighed against 11 received and the save is refused; with 5
    // it has 11 and the lot closes with no dialog but the close question.
    const QList<Caso> casos{
        {6, QStringLiteral(
                "\"Operação não permitida! Quantidade de animais Pesadas(12) ultrapassou a quantidade "
                "Recebida(11)!")},
        {5, QString()},
    };
    abre();
    // All six extra rows go in once; each case deletes the rows above 1400 + linhas, so the 6 case
    // keeps all of them and the 5 case drops 1406.
    acrescentaLinhas(6);
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.linhas);
        exec(QStringLiteral("delete from novra_pec.carcaca_pesagem where id_carcaca_pesagem > 1400 + %1")
                 .arg(c.linhas));
        ui::DialogSeam::clear();
        ui::ScopedModalRunner runner([&](QWidget *w) {
            mostra(w);
            filho<QToolButton>(w, "B_Grava")->click();
            // A refused save leaves the window open, so Sair closes it; an accepted save has
            // already closed it.
            if (w->isVisible())
                filho<QToolButton>(w, "B_Sair")->click();
        });
        escolheLote(1);
        encerrar()->click();
        if (c.mensagem.isEmpty()) {
            EXPECT_EQ(textos(), QStringList{QStringLiteral("Deseja Encerrar o Lote?")});
            EXPECT_TRUE(loteEncerrado(1));
        } else {
            // value(1) is empty when there is no second dialog, and the comparison then fails.
            EXPECT_EQ(textos().value(1), c.mensagem);
            EXPECT_FALSE(loteEncerrado(1));
        }
    }
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
}

TEST_F(MortosTest, ACorrectedCountSavesOnlyTheTwoCountsAndTheLotCloses)
{
    // Three rows died in sequestration.
    exec(QStringLiteral("update novra_pec.carcaca_pesagem set id_tipificacao_gado = 4 where "
                        "id_carcaca_pesagem in (1, 3, 4)"));
    // A second connection standing for another workstation, used from inside the window to change
    // data_fim while the count is on screen.
    QSqlDatabase outra = m_db->openConnection(QStringLiteral("outra_estacao"), QStringLiteral("operador"));
    bool confirmado = false;
    ui::ScopedModalRunner runner([&](QWidget *w) {
        TF_LoteAbateQuantidadeMortos *janela = mostra(w);
        ASSERT_NE(janela, nullptr);
        digitaSequestro(w, QStringLiteral("2"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier); // Grava1
        EXPECT_TRUE(w->isVisible());
        // Three rows are in sequestration, so 2 fails that check; the window stays open and the
        // warning follows the close question.
        EXPECT_EQ(textos().value(1), Falha3);
        // Meanwhile another workstation changes the lot's weighing times: the save keeps them.
        test::exec(outra,
                   QStringLiteral("update novra_pec.lote_abate set data_fim = data_fim + interval '1 minute' "
                                  "where id_lote_abate = 1"));
        // The correct 3 passes every check, and the save closes the window.
        digitaSequestro(w, QStringLiteral("3"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        EXPECT_FALSE(w->isVisible()) << textos().join(u'\n').toStdString();
        confirmado = janela->vConfirmado;
    });
    // Read before the window opens, so this is data_fim before the other workstation adds its
    // minute.
    const QVariant fimAntes =
        valor(QStringLiteral("select data_fim from novra_pec.lote_abate where id_lote_abate = 1"));
    abre();
    escolheLote(1);
    encerrar()->click();
    EXPECT_TRUE(confirmado);
    // 1 in transport from row 5, and 3 in sequestration as typed.
    EXPECT_EQ(contagens().toString(), QStringLiteral("1/3"));
    // data_fim keeps the other workstation's minute, so the save wrote the counts and did not
    // write back the data_fim it had loaded.
    EXPECT_EQ(valor(QStringLiteral(
                  "select data_fim - interval '1 minute' from novra_pec.lote_abate where id_lote_abate = 1")),
              fimAntes);
    EXPECT_TRUE(loteEncerrado(1));
    // After the save the closing goes on and makes quartos; the tests where the window is left or
    // refused see 0.
    EXPECT_EQ(quartos(1), 4);
    EXPECT_EQ(encerrar()->text(), QStringLiteral("Li&berar"));
    EXPECT_TRUE(m_erros.isEmpty()) << m_erros.join(u'\n').toStdString();
}

TEST_F(MortosTest, ALotWithoutPensReceivedNothing)
{
    // The window is used without being shown: AbreLote loads lot 5 into MainTable, and
    // primeiraFalha is called on that record directly.
    TF_LoteAbateQuantidadeMortos janela;
    janela.AbreLote(5);
    db::Query &registro = *janela.MainTable;
    ASSERT_EQ(registro.recordCount(), 1);
    registro.edit();
    registro.fieldByName(QStringLiteral("CODIGO_EMPRESA")).setValue(1.0);
    // Lot 5 has no pens, so the received count is empty in the message and 2 weighed already
    // exceeds it.
    registro.fieldByName(QStringLiteral("QTDE_PESADAS")).setValue(2.0);
    EXPECT_EQ(
        weighing::mortos::primeiraFalha(registro),
        QStringLiteral("\"Operação não permitida! Quantidade de animais Pesadas(2) ultrapassou a quantidade "
                       "Recebida()!"));
    registro.fieldByName(QStringLiteral("QTDE_PESADAS")).setValue(0.0);
    // With 0 weighed nothing exceeds the empty received count, and for company 1 every check
    // passes.
    EXPECT_EQ(weighing::mortos::primeiraFalha(registro), QString());
    // A company without parameters has no destinations at all.
    registro.fieldByName(QStringLiteral("CODIGO_EMPRESA")).setValue(99.0);
    EXPECT_EQ(weighing::mortos::primeiraFalha(registro), Falha1);
    // Cancel drops the field values set above.
    registro.cancel();
}

TEST_F(MortosTest, UnderTheNoUpdatePermissionTheCountCannotBeSavedAndTheLotStaysOpen)
{
    // Sets no_update for the connected user, which disables saving in the window.
    exec(QStringLiteral(
        "update novra.usuario_parametro set no_update = 1 where usuario = upper(novra.usuario_conectado())"));
    bool vista = false;
    ui::ScopedModalRunner runner([&](QWidget *w) {
        TF_LoteAbateQuantidadeMortos *janela = mostra(w);
        ASSERT_NE(janela, nullptr);
        vista = true;
        EXPECT_FALSE(filho<QToolButton>(w, "B_Grava")->isEnabled());
        EXPECT_FALSE(filho<QAction>(w, "Grava1")->isEnabled());
        // Ctrl+S does nothing while Grava1 is disabled, so the window stays open.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        EXPECT_TRUE(w->isVisible());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); // "&Sair", no question
        EXPECT_FALSE(w->isVisible());
        EXPECT_FALSE(janela->vConfirmado);
    });
    abre();
    escolheLote(1);
    encerrar()->click();
    EXPECT_TRUE(vista);
    // Only the close question: with nothing changed, leaving asks no save question.
    EXPECT_EQ(textos(), QStringList{QStringLiteral("Deseja Encerrar o Lote?")});
    EXPECT_FALSE(loteEncerrado(1));
    EXPECT_EQ(contagens().toString(), QStringLiteral("null/null"));
}

TEST_F(MortosTest, ASaveTheDatabaseRefusesConfirmsNothing)
{
    // The checks pass, but the server refuses the new counts.
    exec(QStringLiteral(
        "create function public.recusa_contagem() returns trigger language plpgsql as $$ begin "
        "raise exception 'Contagem recusada'; end $$"));
    // The trigger fires on any update of qtde_mortos_viagem, so the save's write of the counts
    // fails on the server even though every check passes.
    exec(QStringLiteral(
        "create trigger recusa_contagem before update of qtde_mortos_viagem on novra_pec.lote_abate "
        "for each row execute function public.recusa_contagem()"));
    // Starts true, so the final check also fails if the runner never sets it.
    bool confirmado = true;
    ui::ScopedModalRunner runner([&](QWidget *w) {
        TF_LoteAbateQuantidadeMortos *janela = mostra(w);
        ASSERT_NE(janela, nullptr);
        filho<QToolButton>(w, "B_Grava")->click();
        EXPECT_TRUE(w->isVisible()) << "a failed save keeps the window open";
        // The server's refusal reaches the error dialog, recorded in m_erros, exactly once.
        ASSERT_EQ(m_erros.size(), 1);
        EXPECT_TRUE(m_erros.front().contains(QStringLiteral("Contagem recusada")))
            << m_erros.front().toStdString();
        filho<QToolButton>(w, "B_Sair")->click(); // the save question: No
        EXPECT_FALSE(w->isVisible());
        confirmado = janela->vConfirmado;
    });
    abre();
    escolheLote(1);
    encerrar()->click();
    EXPECT_FALSE(confirmado);
    // The refused save leaves vConfirmado false, so the close command stops and the lot stays
    // open.
    EXPECT_FALSE(loteEncerrado(1)) << "the closing is abandoned";
    EXPECT_EQ(quartos(1), 0);
}

TEST_F(MortosTest, ACountForALotAnotherWorkstationClosedMeanwhileIsRefusedAndTheLotShownClosed)
{
    QSqlDatabase outra = m_db->openConnection(QStringLiteral("outra_estacao"), QStringLiteral("operador"));
    // The counts are read before the other workstation closes the lot and compared afterwards.
    const QVariant antes = contagens();
    bool confirmado = true;
    ui::ScopedModalRunner runner([&](QWidget *w) {
        TF_LoteAbateQuantidadeMortos *janela = mostra(w);
        ASSERT_NE(janela, nullptr);
        // The other workstation closes the lot while the count is on screen.
        test::exec(outra, QStringLiteral("call novra_pec.pkg_lote_abate_encerrar_pesagem(1, 1)"));
        filho<QToolButton>(w, "B_Grava")->click();
        EXPECT_TRUE(w->isVisible()) << "a refused save keeps the window open";
        // The refusal comes through the error dialog and names the user who closed the lot.
        ASSERT_EQ(m_erros.size(), 1);
        EXPECT_TRUE(
            m_erros.front().contains(QStringLiteral("O Lote 1 está encerrado (encerrado por OPERADOR em")))
            << m_erros.front().toStdString();
        EXPECT_TRUE(
            m_erros.front().contains(QStringLiteral("as quantidades de mortos não podem ser alteradas.")))
            << m_erros.front().toStdString();
        filho<QToolButton>(w, "B_Sair")->click(); // the save question: No
        confirmado = janela->vConfirmado;
    });
    abre();
    escolheLote(1);
    encerrar()->click();
    EXPECT_FALSE(confirmado);
    EXPECT_EQ(contagens(), antes) << "the counts of a closed lot stay as they were";
    EXPECT_EQ(quartos(1), 0) << "this window walked nothing";
    // When the window closes, the close command reads the lot's state again and shows it as
    // closed.
    EXPECT_EQ(encerrar()->text(), QStringLiteral("Li&berar")) << "the window shows the lot closed";
}

} // namespace
